/*
 * Walks the bytes from front to back and stops at the first sequence that breaks the rules. Plain
 * ASCII is skipped in blocks; elsewhere the lead byte fixes the sequence length and the range of
 * the second byte, and the bytes after it are checked against that.
 */
#include "update/utf8_check.h"

#include <cstdint>
#include <cstdio>

namespace plotwell {

namespace {

std::string describe(std::uint8_t byte, std::size_t position, const char* reason) {
    char text[128];
    // The buffer suffices: with a 20-digit position the longest reason used here gives 84
    // characters.
    std::snprintf(text, sizeof text, "invalid UTF-8: byte 0x%02x at position %zu: %s", byte,
                  position, reason);
    return text;
}

} // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // Plain ASCII in blocks of eight bytes.
        while (i + 8 <= size) {
            std::uint64_t block = 0;
            for (int k = 0; k < 8; ++k)
                block |= std::uint64_t{data[i + k]} << (8 * k);
            // A set top bit in one of the eight bytes means non-ASCII; the code below then
            // advances by one character and tries blocks again.
            if (block & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const std::uint8_t lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint8_t low = 0x80; // allowed range of the second byte
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            // Reached by 0x80 to 0xC1 and 0xF5 to 0xFF.
            return describe(lead, i, "invalid start byte");
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= size)
                return describe(lead, i, "unexpected end of data");
            const std::uint8_t next = data[i + k];
            // Only the second byte can have a narrowed range: E0 80 fails because 0x80 is below
            // 0xA0.
            const std::uint8_t min = k == 1 ? low : 0x80;
            const std::uint8_t max = k == 1 ? high : 0xBF;
            // The description gives the lead byte and its position, even when a later byte does
            // not fit.
            if (next < min || next > max)
                return describe(lead, i, "invalid continuation byte");
        }
        i += length;
    }
    return std::nullopt;
}

} // namespace plotwell
