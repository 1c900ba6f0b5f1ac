// Integer, real and flag readings of loosely typed configuration values.

#include "config/readings.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"
#include "config/real_text.h"

namespace plotwell {

namespace {

// White space around a number: Unicode white space, except the ASCII
// separators U+001C to U+001F, which a number may not be padded with.
bool is_number_space(char32_t cp) {
    // A separator such as U+001C stops the stripping, so a number text padded with one still has
    // it at its edge and is refused by the digit scan.
    return utf8::is_space(cp) && (cp < 0x1C || cp > 0x1F);
}

// The text without white space at either end.
std::string_view strip(std::string_view text) {
    while (!text.empty()) {
        // White space beyond ASCII takes several bytes in UTF-8, so whole code points are decoded
        // and removed; cutting single bytes could split one.
        const utf8::Decoded d = utf8::decode_at(text, 0);
        if (!is_number_space(d.code_point))
            break;
        text.remove_prefix(d.length);
    }
    // A text of nothing but white space is already empty here, and the readers then refuse it for
    // lack of digits.
    while (!text.empty()) {
        const utf8::Decoded d = utf8::decode_before(text, text.size());
        if (!is_number_space(d.code_point))
            break;
        text.remove_suffix(d.length);
    }
    // The result is a view into the caller's characters and must not outlive them.
    return text;
}

// Appends the digits at `pos` of a run "d(_?d)*" to `out`; returns the
// position after the run, or `pos` when no digit stands there.
std::size_t take_digits(std::string_view text, std::size_t pos, std::string& out) {
    if (pos >= text.size() || !is_digit(text[pos]))
        return pos;
    out.push_back(text[pos++]);
    while (pos < text.size()) {
        if (is_digit(text[pos])) {
            out.push_back(text[pos++]);
        } else if (text[pos] == '_' && pos + 1 < text.size() && is_digit(text[pos + 1])) {
            // The underscore is dropped and the digit behind it kept, so 1_000 is appended as
            // 1000. In "1__0" or "1_" no digit follows the first underscore; the scan stops there
            // and the caller finds text left over.
            out.push_back(text[pos + 1]);
            pos += 2;
        } else {
            break;
        }
    }
    return pos;
}

// Folds ASCII capitals in `text` alone, so `lower_word` has to be given in lower case already.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i])
            return false;
    }
    return true;
}

} // namespace

// Rebuilds the text in the form from_chars takes, with a minus but no plus and no underscores: "
// +1_000 " is parsed as "1000".
std::optional<std::int64_t> read_int_text(std::string_view text) {
    text = strip(text);
    std::string number;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-')
            number.push_back('-');
        ++pos;
    }
    const std::size_t digits_start = pos;
    pos = take_digits(text, pos, number);
    // A sign without digits, or anything left behind the digits, refuses the whole text: "-",
    // "12a" and "1.5" all give nullopt.
    if (pos == digits_start || pos != text.size())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The minus is part of the parsed text, so -9223372036854775808 still reads, while
    // 9223372036854775808 is out of range and refused.
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> read_int(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // Larger values do not fit in int64, and the cast below would not keep them.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_float: {
        // Truncating first turns -1.9 into -1. The range check has to come before the cast, which
        // is undefined for values outside int64.
        const double d = std::trunc(value.get<double>());
        // The int64 range is [-2^63, 2^63); NaN fails both comparisons.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    case Json::value_t::string:
        // A text gets no truncation: the real 2.5 reads as 2, but the text "2.5" gives nullopt.
        return read_int_text(value.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

// Checks the syntax while copying a cleaned form into `number`, because decimal_to_double relies
// on checked text. "+1_0.5E+3" is passed on as "10.5e+3".
std::optional<double> read_real_text(std::string_view text) {
    text = strip(text);
    std::size_t pos = 0;
    std::string number;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-')
            number.push_back('-');
        ++pos;
    }
    const std::string_view word = text.substr(pos);
    if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        // At this point `number` holds a minus or nothing, so being empty means a positive sign.
        return number.empty() ? inf : -inf;
    }
    if (equals_ignoring_case(word, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    const std::size_t int_start = pos;
    pos = take_digits(text, pos, number);
    // Digits on one side of the point are enough: "5." and ".5" are read, "." is refused.
    bool any_digit = pos > int_start;
    if (pos < text.size() && text[pos] == '.') {
        number.push_back('.');
        const std::size_t frac_start = ++pos;
        pos = take_digits(text, pos, number);
        any_digit = any_digit || pos > frac_start;
    }
    if (!any_digit)
        return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        number.push_back('e');
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            number.push_back(text[pos++]);
        const std::size_t exp_start = pos;
        pos = take_digits(text, pos, number);
        // An exponent mark needs digits behind it, so "1e" and "1e+" are refused rather than read
        // as 1.
        if (pos == exp_start)
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // Size is no reason for refusal here: "1e400" gives infinity, whereas an integer text that is
    // too long gives nullopt.
    return decimal_to_double(number);
}

bool read_flag(const Json* value) {
    if (value == nullptr)
        return false;
    switch (value->type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    case Json::value_t::boolean:
        return value->get<bool>();
    case Json::value_t::number_integer:
        return value->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value->get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value->get<double>() != 0.0; // NaN counts as on
    case Json::value_t::string:
        // The words in a text do not matter, so "false" and "0" both count as on.
        return !value->get_ref<const std::string&>().empty();
    case Json::value_t::object:
    case Json::value_t::array:
        // Emptiness alone decides, so [0] is on.
        return !value->empty();
    case Json::value_t::binary:
        // A big integer is never zero.
        return big_integer_text(*value).has_value() || !value->get_binary().empty();
    }
    return true;
}

} // namespace plotwell
