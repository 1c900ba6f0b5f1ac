/*
 * Judges a directory entry by its name alone: the part from the last dot on is lower-cased and
 * compared with a fixed list, and the file itself is not read.
 */
#include "script/photo_files.h"

#include <array>
#include <string>

namespace plotwell {

std::string_view name_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    // In "..jpg" the first other character is at 2, past the last dot at 1; a name of dots alone
    // gives npos, which also passes this test.
    if (name.find_first_not_of('.') >= dot)
        return {};
    return name.substr(dot);
}

bool is_photo_name(std::string_view name) {
    static constexpr std::array<std::string_view, 9> extensions = {
        ".bmp", ".gif", ".jpg", ".png", ".tif", ".heic", ".jpeg", ".tiff", ".webp"};
    const std::string_view ext = name_extension(name);
    if (ext.size() < 4 || ext.size() > 5)
        return false;
    std::string lower(ext);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view known : extensions)
        if (lower == known)
            return true;
    return false;
}

} // namespace plotwell
