#pragma once
// How the site script reads the attributes of one section.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/json_document.h"

namespace plotwell {

// The value under `key`, or nullptr when the key is absent.
const Json* find_value(const Json& section, std::string_view key);

// Present: the key exists and its value is not null.
bool is_present(const Json& section, std::string_view key);

// Flag reading of the value under `key` (absent is off).
bool flag_value(const Json& section, std::string_view key);

// A text attribute: the empty text when the flag reading gives off, the text
// itself when it is a text; any other value throws ScriptFailure naming the
// section and key. `strip` removes white space at both ends.
std::string text_value(const Json& section, std::string_view section_key, std::string_view key,
                       bool strip);

// Integer reading of a present value; nullopt when absent or unreadable.
std::optional<std::int64_t> count_value(const Json& section, std::string_view key);

// True when a folder name, joined to the site folder, stays inside it: not
// absolute, and not leading out through "..".
bool folder_name_inside_site(std::string_view folder_name);

} // namespace plotwell
