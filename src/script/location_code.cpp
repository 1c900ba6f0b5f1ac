/*
 * Builds and parses location label texts by adding or stripping one fixed prefix, so
 * location_folder returns any non-empty path given to location_code unchanged.
 */
#include "script/location_code.h"

namespace plotwell {

bool is_location_code(std::string_view text) {
    return text.starts_with(kLocationCodePrefix);
}

std::string location_code(std::string_view relative_folder) {
    std::string text(kLocationCodePrefix);
    text += relative_folder;
    return text;
}

std::optional<std::string> location_folder(std::string_view text) {
    if (!is_location_code(text) || text.size() == kLocationCodePrefix.size())
        return std::nullopt;
    return std::string(text.substr(kLocationCodePrefix.size()));
}

} // namespace plotwell
