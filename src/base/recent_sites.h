#pragma once
// The sites last chosen in the folder dialog, most recent first, kept for the
// user in "plotwell/recent-sites" under the user's configuration folder: one
// absolute folder path per line. Only the installed program, which asks for
// its site, reads and writes it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace plotwell {

inline constexpr std::size_t kRecentSitesKept = 8;

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute
// path, else HOME/.config; empty when neither is usable. Null pointers stand
// for unset variables.
std::filesystem::path user_config_folder(const char* xdg_config_home, const char* home);

// The recent-sites file in a configuration folder (empty for an empty one).
std::filesystem::path recent_sites_file(const std::filesystem::path& config_folder);

// The list in the file: absolute paths only, each once, at most
// kRecentSitesKept. A missing or unreadable file is an empty list.
std::vector<std::filesystem::path> read_recent_sites(const std::filesystem::path& file);

// `site` first, then the others without it, at most kRecentSitesKept.
std::vector<std::filesystem::path> with_recent_site(std::vector<std::filesystem::path> sites,
                                                    const std::filesystem::path& site);

// Replaces the file with the list (creating its folder), through a temporary
// file renamed over it, so a reader never sees half a list. A path holding a
// line break cannot be kept and is left out. Fails with the error
// description.
Result<void> write_recent_sites(const std::filesystem::path& file,
                                const std::vector<std::filesystem::path>& sites);

} // namespace plotwell
