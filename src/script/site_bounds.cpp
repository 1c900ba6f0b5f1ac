/*
 * Tells whether a path, with its links resolved, ends up outside the site folder, and words the
 * line for a folder skipped for that reason.
 */
#include "script/site_bounds.h"

#include <system_error>

namespace plotwell {

namespace fs = std::filesystem;

bool leads_outside_site(const fs::path& site, const fs::path& path) {
    std::error_code ec;
    const fs::path site_real = fs::weakly_canonical(fs::absolute(site, ec), ec);
    if (ec)
        return false;
    const fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return false;
    auto site_part = site_real.begin();
    auto part = real.begin();
    // Compares whole components, so "/data/site2" is not taken as inside "/data/site". An empty
    // component, left by a trailing slash, ends the site's part.
    for (; site_part != site_real.end() && !site_part->empty(); ++site_part, ++part)
        if (part == real.end() || *part != *site_part)
            return true;
    return false;
}

std::string outside_link_line(const fs::path& path) {
    return "Skipped " + path.string() + ": a link to a folder outside the site folder";
}

} // namespace plotwell
