/*
 * Moves a photo between two folders of a site, changing its name where needed so that nothing is
 * overwritten. The path-level function checks the name, opens the site and then both folders
 * beneath it, and passes the open folders to a loop that tries one name after another. That loop
 * ends at the first result other than EEXIST, be it success or another error.
 */
#include "script/photo_move.h"

#include <cerrno>

#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

std::string numbered_photo_name(const std::string& name, int n) {
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 belongs to the stem, so ".jpg" with n = 2 becomes ".jpg (2)".
    const std::size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, stem) + " (" + std::to_string(n) + ")" + name.substr(stem);
}

int move_photo_no_replace(const SiteDir& from, const std::string& name, const SiteDir& into,
                          std::string& moved_name) {
    moved_name = name;
    int error = 0;
    // Each number goes on the original name, so a second clash gives "a (3).jpg" and not "a (2)
    // (3).jpg".
    for (int n = 2; (error = from.move_no_replace(name, into, moved_name)) == EEXIST; ++n)
        moved_name = numbered_photo_name(name, n);
    return error;
}

Result<std::string> move_site_photo(const fs::path& base_dir, const std::string& from_folder,
                                    const std::string& photo, const std::string& to_folder) {
    if (photo.empty() || photo.find('/') != std::string::npos || photo == "." || photo == "..")
        return Error{"not a photo's name: " + photo};
    Result<SiteDir> site = SiteDir::open_site(base_dir);
    if (!site)
        return Error{site.error()};
    Result<SiteDir> from = site->folder(from_folder);
    if (!from)
        return Error{from.error()};
    Result<SiteDir> into = site->folder(to_folder);
    if (!into)
        return Error{into.error()};
    std::string moved;
    if (const int error = move_photo_no_replace(*from, photo, *into, moved); error != 0)
        return Error{os_error_text(error, base_dir / from_folder / photo)};
    return (fs::path(to_folder) / moved).generic_string();
}

} // namespace plotwell
