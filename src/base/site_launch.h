#pragma once
// Where the editor finds its site when it starts: a folder named on the
// command line; else the folder that holds the program as it was started (a
// copy of the program, or a link to it, placed in a site folder); else, for
// a program started from where it is installed or from a folder that cannot
// hold a site, the folder the user chooses.

#include <filesystem>
#include <optional>
#include <string_view>

namespace plotwell {

// The path the program was started by, links kept, so a link placed in a
// site folder stands for that folder. `argv0` holding a slash is a path
// (relative ones against `cwd`); a bare name was found on `path_list` (the
// PATH variable: folders separated by ':', an empty entry is the current
// folder), and the first executable file of that name there is taken, as the
// shell does. The result counts only when it leads to the running executable
// `real_exe`; otherwise (a launcher that set another argv[0], a PATH that
// changed since) `real_exe` is returned.
std::filesystem::path invoked_program_path(std::string_view argv0, std::string_view path_list,
                                           const std::filesystem::path& cwd,
                                           const std::filesystem::path& real_exe);

// True when `folder` is where the program is installed: the install bin
// folder known at build time (`install_bin`, compared through links too), or
// one of the system's program folders /usr/bin and /usr/local/bin, which are
// never a site.
bool is_install_folder(const std::filesystem::path& folder,
                       const std::filesystem::path& install_bin);

// True when a site can be kept in `folder`: it holds a config.json already,
// or the program may write there.
bool folder_can_hold_site(const std::filesystem::path& folder);

// The install bin folder this build installs into.
std::filesystem::path build_install_bin_folder();

enum class SiteSource {
    argument,       // named on the command line
    program_folder, // the folder of the program as it was started
    user_choice,    // to be asked for with the folder dialog
};

struct SitePlan {
    SiteSource source;
    std::filesystem::path folder; // empty for user_choice
};

struct LaunchFacts {
    std::optional<std::filesystem::path> site_argument; // absolute, normalised
    std::filesystem::path program_path;                 // invoked_program_path()
    std::filesystem::path install_bin;                  // build_install_bin_folder()
    bool is_macos = false;
    bool (*can_hold_site)(const std::filesystem::path&) = &folder_can_hold_site;
};

// The argument wins; else the program's folder (the application bundle rule
// of base_path_for applied), unless the program sits in its install folder
// or that site folder cannot hold a site, when the user is asked.
SitePlan plan_site(const LaunchFacts& facts);

} // namespace plotwell
