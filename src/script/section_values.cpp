/*
 * Reads single attributes of a configuration section. The readers all go through find_value, whose
 * pointer leads into the section and so must not outlive it. Absent values come back as empty, off
 * or nullopt; text_value throws for a value of the wrong type.
 */
#include "script/section_values.h"

#include <filesystem>

#include "base/failure.h"
#include "config/readings.h"

namespace plotwell {

namespace {
// A fixed ASCII set that does not depend on the locale, so bytes of multi-byte UTF-8 letters are
// never trimmed.
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

const Json* find_value(const Json& section, std::string_view key) {
    const auto it = section.find(key);
    return it == section.end() ? nullptr : &*it;
}

bool is_present(const Json& section, std::string_view key) {
    const Json* value = find_value(section, key);
    return value != nullptr && !value->is_null();
}

bool flag_value(const Json& section, std::string_view key) {
    return read_flag(find_value(section, key));
}

std::string text_value(const Json& section, std::string_view section_key, std::string_view key,
                       bool strip) {
    const Json* value = find_value(section, key);
    // Comes before the type check, so a value that reads as off gives the empty text instead of a
    // failure.
    if (!read_flag(value))
        return {};
    if (!value->is_string())
        throw ScriptFailure("section '" + std::string(section_key) + "': " + std::string(key) +
                            " is not a text");
    const std::string& text = value->get_ref<const std::string&>();
    return strip ? std::string(trimmed(text)) : text;
}

std::optional<std::int64_t> count_value(const Json& section, std::string_view key) {
    const Json* value = find_value(section, key);
    if (value == nullptr || value->is_null())
        return std::nullopt;
    return read_int(*value);
}

bool folder_name_inside_site(std::string_view folder_name) {
    const std::filesystem::path path{std::string(folder_name)};
    if (path.has_root_name() || path.has_root_directory())
        return false;
    // After normalising, a relative path can hold ".." only at its front: "a/../b" becomes "b" and
    // stays inside, "a/../../b" becomes "../b" and does not. Only the text is judged; links are
    // not followed.
    const std::filesystem::path normal = path.lexically_normal();
    return normal.empty() || *normal.begin() != "..";
}

} // namespace plotwell
