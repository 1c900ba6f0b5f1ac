/*
 * Copies text while swapping malformed UTF-8 for U+FFFD, decoding step by step only when
 * validation finds an error.
 */
#include "script/valid_utf8.h"

#include "base/utf8.h"

namespace plotwell {

std::string valid_utf8(std::string_view text) {
    if (!utf8::validation_error(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        // A bad byte decodes as U+FFFD with length 1. A real U+FFFD in the text takes three bytes,
        // so it is copied as it stands.
        const utf8::Decoded d = utf8::decode_at(text, pos);
        if (d.code_point >= 0xD800 && d.code_point <= 0xDFFF)
            utf8::append(out, utf8::kReplacement); // an encoded surrogate is no UTF-8
        else if (d.code_point == utf8::kReplacement && d.length == 1)
            utf8::append(out, utf8::kReplacement);
        else
            out.append(text.substr(pos, d.length));
        pos += d.length;
    }
    return out;
}

} // namespace plotwell
