#pragma once
// Unicode case properties and full case mappings of single code points
// (one code point may map to several, as U+00DF to "SS"), from Qt's Unicode
// tables.

#include <string>

namespace plotwell::unicode_case {

// Has an upper-case or lower-case form, or is itself an upper, lower or
// title-case letter.
bool is_cased(char32_t cp);

// Skipped when looking for the neighbours of a capital sigma.
bool is_case_ignorable(char32_t cp);

// Full mappings; may give more than one code point (ß -> Ss in title case).
std::u32string to_lower(char32_t cp);
std::u32string to_upper(char32_t cp);
std::u32string to_title(char32_t cp);

// Lower case of the code point at `i` of `text`, where a capital sigma at
// the end of a word becomes the final form.
std::u32string to_lower_at(const std::u32string& text, std::size_t i);

// True for a printable code point: ASCII 0x20 to 0x7E, and beyond ASCII any
// assigned code point that is not a control, format, surrogate, private-use
// or separator character (so U+00A0 and U+2028 are not printable).
bool is_printable(char32_t cp);

} // namespace plotwell::unicode_case
