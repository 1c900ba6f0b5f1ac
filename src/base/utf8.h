#pragma once
// Small UTF-8 helpers: decoding, checks with their error texts, repair.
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

// White space: U+0009 to U+000D, U+001C to U+0020, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_space(char32_t cp);

// Where strict UTF-8 (no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no truncated sequence) first fails.
struct Fault {
    std::size_t position; // of the sequence's first byte
    std::size_t length;   // bytes of the longest valid start of that sequence, at least 1
    unsigned char lead;   // the sequence's first byte
    const char* reason;   // "invalid start byte", "invalid continuation byte",
                          // "unexpected end of data"
};

// The first fault of `bytes` as strict UTF-8, or nullopt when they are valid.
std::optional<Fault> first_fault(std::string_view bytes);

// nullopt when `bytes` are valid UTF-8; otherwise the codec's description
// that config.json and barcode errors carry, for example
// "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte"
// or "'utf-8' codec can't decode bytes in position 3-4: invalid continuation
// byte" (a sequence that went wrong after its second byte).
std::optional<std::string> validation_error(std::string_view bytes);

// The same check with the description of update bodies, for example
// "invalid UTF-8: byte 0xe2 at position 10: invalid continuation byte".
std::optional<std::string> position_error(std::string_view bytes);

// The text for a file that promises UTF-8: every byte that does not belong
// to a well-formed sequence (encoded surrogates included) replaced by
// U+FFFD; valid text comes back unchanged.
std::string repaired(std::string_view text);

// Number of code points in `text` (bytes that do not continue a sequence).
std::size_t count_chars(std::string_view text);

} // namespace plotwell::utf8
