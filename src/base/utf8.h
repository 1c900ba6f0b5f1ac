#pragma once
// Small UTF-8 helpers shared by the configuration model.
//
// Texts may hold lone surrogates (U+D800 to U+DFFF) encoded like any other
// code point ("generalized UTF-8"): the JSON reader produces them for escapes
// such as \ud800 so that they survive a read and write unchanged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plotwell::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t code_point; // kReplacement for a malformed byte
    std::size_t length;  // bytes used, at least 1
};

// Decodes the code point at `pos` (< text.size()). Accepts encoded surrogates;
// a malformed or truncated sequence yields kReplacement with length 1.
Decoded decode_at(std::string_view text, std::size_t pos);

// Decodes the code point that ends at `end` (> 0), the mirror of decode_at.
Decoded decode_before(std::string_view text, std::size_t end);

// Appends the encoding of `cp` (surrogates included) to `out`.
void append(std::string& out, char32_t cp);

// Python's str.isspace().
bool is_space(char32_t cp);

// nullopt when `bytes` are valid UTF-8 (no encoded surrogates); otherwise
// the description Python's strict UTF-8 decoder gives, for example
// "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte".
std::optional<std::string> validation_error(std::string_view bytes);

// Number of code points in `text` (bytes that do not continue a sequence).
std::size_t count_chars(std::string_view text);

} // namespace plotwell::utf8
