// The display-name rule and the key rule.

#include <string>

#include "base/utf8.h"
#include "config/readings.h"
#include "config/unicode_case.h"

namespace plotwell {

namespace {

// Converts between keys and the names shown for them. Both directions decode the UTF-8 text into
// whole code points first, so that white space and case are judged per character, and append the
// converted characters to a UTF-8 result. Case conversion may need the neighbours of a character,
// which is why the full decoded text is passed along with an index.
std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode_at(text, pos);
        out.push_back(d.code_point);
        pos += d.length;
    }
    return out;
}

void append(std::string& out, const std::u32string& code_points) {
    for (char32_t cp : code_points)
        utf8::append(out, cp);
}

} // namespace

std::string display_name(std::string_view key) {
    std::u32string text = decode(key);
    for (char32_t& cp : text)
        if (cp == U'_')
            cp = U' ';
    std::string out;
    out.reserve(key.size());
    bool previous_cased = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        append(out, previous_cased ? unicode_case::to_lower_at(text, i)
                                   : unicode_case::to_title(text[i]));
        // Judged on the source character, not on the converted one. The space made from an
        // underscore is not cased, so the next letter starts a new word: "desk_size" becomes "Desk
        // Size".
        previous_cased = unicode_case::is_cased(text[i]);
    }
    return out;
}

std::string key_from_name(std::string_view name) {
    std::u32string text = decode(name);
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && utf8::is_space(text[begin]))
        ++begin;
    while (end > begin && utf8::is_space(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the plain blank becomes an underscore; other white space inside the name stays.
        // Trimming came first, so outer blanks leave no underscores.
        if (text[i] == U' ')
            out.push_back('_');
        else
            append(out, unicode_case::to_lower_at(text, i));
    }
    return out;
}

} // namespace plotwell
