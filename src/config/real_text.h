#pragma once
// Conversions between reals and their decimal texts: correctly rounded
// reading, and the shortest text that reads back to the same real, written
// with a point or an exponent (two-digit at least) as below.

#include <string>
#include <string_view>

namespace plotwell {

// The real of a decimal text that has already been checked: optional sign,
// digits with an optional point, optional exponent. Correctly rounded;
// overflow gives an infinity and underflow a zero, both with the text's sign.
double decimal_to_double(std::string_view text);

// The shortest text that reads back to `value`, always with a point or an
// exponent: 8.0, 2.5, 0.0001, 1e-05, 1e+16, 1.5e+300, -0.0, inf, -inf, nan.
std::string shortest_real_text(double value);

} // namespace plotwell
