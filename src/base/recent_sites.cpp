/*
 * Keeps a short list of site folders, newest first, as plain lines in a text file. When no
 * configuration folder is usable, the path helpers hand on an empty path, which reads back as an
 * empty list. An update is a read, then with_recent_site, then a write of the whole list. Nothing
 * is held in memory between these calls.
 */
#include "base/recent_sites.h"

#include <algorithm>
#include <fstream>
#include <string_view>

#include <unistd.h>

#include "base/failure.h"
#include "base/file_replace.h"
#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

fs::path user_config_folder(const char* xdg_config_home, const char* home) {
    if (xdg_config_home != nullptr && fs::path(xdg_config_home).is_absolute())
        return fs::path(xdg_config_home);
    if (home != nullptr && fs::path(home).is_absolute())
        return fs::path(home) / ".config";
    return {};
}

fs::path recent_sites_file(const fs::path& config_folder) {
    if (config_folder.empty())
        return {};
    return config_folder / "plotwell" / "recent-sites";
}

std::vector<fs::path> read_recent_sites(const fs::path& file) {
    std::vector<fs::path> sites;
    if (file.empty())
        return sites;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // The size is tested first, so reading stops once the list is full; rejected lines do not
    // count towards the limit.
    while (sites.size() < kRecentSitesKept && std::getline(in, line)) {
        const fs::path site(line);
        // An empty line is no absolute path and drops out here too. Of two equal lines the first,
        // more recent one stays.
        if (site.is_absolute() && std::find(sites.begin(), sites.end(), site) == sites.end())
            sites.push_back(site);
    }
    return sites;
}

std::vector<fs::path> with_recent_site(std::vector<fs::path> sites, const fs::path& site) {
    // Erasing before inserting moves a known site instead of listing it twice: {A, B, C} with B
    // becomes {B, A, C}.
    std::erase(sites, site);
    sites.insert(sites.begin(), site);
    if (sites.size() > kRecentSitesKept)
        sites.resize(kRecentSitesKept);
    return sites;
}

Result<void> write_recent_sites(const fs::path& file, const std::vector<fs::path>& sites) {
    std::string text;
    for (const fs::path& site : sites) {
        // The explicit length 3 keeps the null character in the set; a plain string literal would
        // end before it.
        if (site.native().find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos)
            text += site.native() + '\n';
    }
    try {
        make_folder(file.parent_path());
    } catch (const ScriptFailure& e) {
        return Error{e.what()};
    }
    // The user's own file: a link (a dotfile manager's) is written through,
    // and owner, group and mode stay.
    return replace_file(file, text, {.through_links = true, .keep_owner = true});
}

} // namespace plotwell
