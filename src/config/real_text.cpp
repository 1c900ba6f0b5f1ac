/*
 * Converts between decimal texts and doubles on top of from_chars and to_chars. Reading takes the
 * sign off, parses the rest and puts the sign back; when the number is out of range, its digits
 * and exponent tell whether it was too large or too small. Writing takes the shortest scientific
 * form apart and places the point itself, which fixes where positional notation ends and exponent
 * notation begins. The functions share no state.
 */
#include "config/real_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii.h"

namespace plotwell {

namespace {

// Decimal exponent of the first significant digit of a checked number text;
// tells overflow from underflow when from_chars reports out of range.
long long decimal_magnitude(std::string_view number) {
    // The scan starts at the first digit or the point, so the caller must have removed the sign.
    std::size_t i = 0;
    long long magnitude = 0;
    bool significant = false;
    long long int_digits = 0;
    // Leading zeros are not counted: "00123" has three significant digits and magnitude 2.
    for (; i < number.size() && is_digit(number[i]); ++i) {
        significant = significant || number[i] != '0';
        if (significant)
            ++int_digits;
    }
    if (significant) {
        magnitude = int_digits - 1;
    } else if (i < number.size() && number[i] == '.') {
        long long zeros = 0;
        for (++i; i < number.size() && number[i] == '0'; ++i)
            ++zeros;
        // In "0.0012" two zeros follow the point, so the first significant digit stands at 10^-3.
        magnitude = -(zeros + 1);
    }
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::size_t k = e + 1;
        bool negative = false;
        if (k < number.size() && (number[k] == '-' || number[k] == '+'))
            negative = number[k++] == '-';
        long long exponent = 0;
        // The cap at 2^40 keeps a very long exponent from overflowing the multiplication, and is
        // still far beyond the range of a double.
        for (; k < number.size() && is_digit(number[k]); ++k)
            exponent = std::min<long long>(exponent * 10 + (number[k] - '0'), 1LL << 40);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

} // namespace

double decimal_to_double(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        // from_chars does not accept a leading plus, and decimal_magnitude expects no sign.
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars leaves `value` unchanged when out of range, so the result is chosen here: "1e400"
    // has magnitude 400 and gives infinity, "1e-400" gives zero.
    if (result.ec == std::errc::result_out_of_range)
        value = decimal_magnitude(text) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        value = std::numeric_limits<double>::quiet_NaN();
    // Negating last also keeps the sign of a zero, so "-0" reads as -0.0.
    return negative ? -value : value;
}

std::string shortest_real_text(double value) {
    // NaN and the infinities must leave first, because their texts have no exponent for the split
    // below.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));

    std::string out;
    std::size_t i = 0;
    if (sci[i] == '-') {
        out.push_back('-');
        ++i;
    }
    const std::size_t e = sci.find('e');
    // The digits without their point: "1.25e+02" leaves "125" here and 2 in `exponent`.
    std::string digits;
    for (std::size_t k = i; k < e; ++k)
        if (sci[k] != '.')
            digits.push_back(sci[k]);
    int exponent = 0;
    const std::string_view exp_text = sci.substr(e + 1);
    const bool exp_negative = exp_text.front() == '-';
    // Starts behind the exponent's sign, since from_chars would refuse a plus.
    std::from_chars(exp_text.data() + 1, exp_text.data() + exp_text.size(), exponent);
    if (exp_negative)
        exponent = -exponent;

    if (exponent < -4 || exponent >= 16) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            out.push_back('0');
        out.append(std::to_string(magnitude));
        return out;
    }
    // With digits "25", exponent -3 gives point -2 and "0.0025", exponent 0 gives point 1 and
    // "2.5", and exponent 2 gives point 3 and "250.0".
    const int point = exponent + 1; // digits before the decimal point
    if (point <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits);
    } else if (static_cast<std::size_t>(point) < digits.size()) {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point));
    } else {
        out.append(digits);
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out.append(".0");
    }
    return out;
}

} // namespace plotwell
