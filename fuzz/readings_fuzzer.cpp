// Integer and real readings of texts, and the shortest text of a real.
//
// - a text that reads as an integer also reads as a real, of the same value
//   where a double holds it exactly;
// - a real read from a plain decimal text is the correctly rounded value
//   (checked against strtod);
// - the text that the editor shows for an integer or a real reads back to the
//   same value, bit for bit; so does the real that the writer writes;
// - the integer reading of a real truncates toward zero or fails.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "config/locators.h"
#include "config/readings.h"
#include "config/real_text.h"
#include "fuzz_support.h"

using namespace plotwell;

namespace {

bool same_real(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string bits(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

void check_real_round_trip(double d) {
    const std::string shown = value_text(Json(d));
    const std::optional<double> back = read_real_text(shown);
    if (!back || !same_real(*back, d))
        fuzz::fail("real " + bits(d) + " shown as " + shown + " reads back as " +
                   (back ? bits(*back) : "nothing"));
    if (std::isfinite(d))
        fuzz::check(shown.find_first_of(".e") != std::string::npos,
                    "real shown without a point or an exponent: " + shown);

    const std::string written = dump_json(Json(d));
    const std::optional<Json> parsed = parse_json(written);
    if (!parsed || !parsed->is_number_float() || !same_real(parsed->get<double>(), d))
        fuzz::fail("real " + bits(d) + " written as " + written + " does not read back");

    const std::optional<std::int64_t> truncated = read_int(Json(d));
    const double t = std::trunc(d);
    const bool fits = t >= -9223372036854775808.0 && t < 9223372036854775808.0;
    fuzz::check(truncated.has_value() == fits, "integer reading of a real: wrong range");
    if (truncated)
        fuzz::check(static_cast<double>(*truncated) == t, "integer reading of a real: wrong value");
}

// A plain decimal text (ASCII digits, point, exponent, sign, underscores
// between digits), without surrounding blanks.
bool plain_decimal(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' ||
              c == '_'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::optional<std::int64_t> integer = read_int_text(text);
    const std::optional<double> real = read_real_text(text);
    const std::optional<std::int64_t> via_value = read_int(Json(text));
    fuzz::check(integer == via_value, "integer reading of a text value differs from the text's");
    if (integer) {
        fuzz::check(real.has_value(), "an integer text does not read as a real");
        if (*integer >= -(std::int64_t{1} << 53) && *integer <= (std::int64_t{1} << 53))
            fuzz::check(*real == static_cast<double>(*integer),
                        "integer and real readings of one text differ");
        fuzz::check(read_int_text(value_text(Json(*integer))) == integer,
                    "shown integer does not read back");
        fuzz::check(pod_size_hint(text).rfind("(A-", 0) == 0, "no hint for a count");
    } else {
        fuzz::check(pod_size_hint(text).empty(), "a hint for a text that is no count");
    }

    if (real) {
        check_real_round_trip(*real);
        if (plain_decimal(text)) {
            std::string digits;
            for (const char c : text)
                if (c != '_')
                    digits.push_back(c);
            char* end = nullptr;
            const double expected = std::strtod(digits.c_str(), &end);
            if (end != digits.c_str() + digits.size())
                fuzz::fail("strtod does not take all of " + digits);
            if (!same_real(*real, expected))
                fuzz::fail("real reading of " + text + " gives " + bits(*real) + ", strtod gives " +
                           bits(expected));
        }
    }

    // The first eight bytes as a double: every bit pattern, NaNs included.
    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        check_real_round_trip(d);
    }
    return 0;
}
