/*
 * Turns text into escaped HTML and bytes into base64, both returned as new strings.
 */
#include "script/html_text.h"

#include <algorithm>

#include <openssl/evp.h>

#include "base/utf8.h"

namespace plotwell {

std::string html_escape(std::string_view text) {
    // Repair comes first so the loop sees valid UTF-8, whose multibyte characters hold no ASCII
    // byte; going byte by byte therefore splits none.
    const std::string valid = utf8::repaired(text);
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    // Four characters for every three bytes, rounded up: 4 bytes give 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock takes int lengths; encode in slices that fit.
    constexpr std::size_t kSlice = 3 * (1 << 20);
    std::size_t written = 0;
    // kSlice is a multiple of 3, so padding can appear in the last slice alone and the pieces join
    // into one encoding.
    for (std::size_t pos = 0; pos < bytes.size(); pos += kSlice) {
        const std::size_t n = std::min(kSlice, bytes.size() - pos);
        written += static_cast<std::size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(out.data() + written),
            reinterpret_cast<const unsigned char*>(bytes.data() + pos), static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

} // namespace plotwell
