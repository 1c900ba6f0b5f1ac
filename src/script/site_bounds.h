#pragma once
// Whether a path stays inside the site folder once links are followed.

#include <filesystem>
#include <string>

namespace plotwell {

// True when the path, its links followed as far as it exists, leads to a
// place that is neither the site folder nor inside it. A path that cannot
// be resolved (a folder that cannot be searched) counts as inside.
bool leads_outside_site(const std::filesystem::path& site, const std::filesystem::path& path);

// "Skipped {path}: a link to a folder outside the site folder"
std::string outside_link_line(const std::filesystem::path& path);

} // namespace plotwell
