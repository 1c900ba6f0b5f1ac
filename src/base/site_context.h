#pragma once
// The site folder is the folder that holds the program; its base name is the
// site prefix that begins every locator.

#include <filesystem>
#include <string>
#include <string_view>

namespace plotwell {

struct SiteContext {
    std::filesystem::path base_dir;    // the site folder
    std::filesystem::path config_path; // base_dir / "config.json"
    std::string site_prefix;           // last component of base_dir
};

// The site folder for an executable living in `exe_folder`. On macOS an
// executable inside an application bundle ("Contents/MacOS" anywhere in the
// folder's text) serves the folder three levels up, made absolute and
// lexically normalised; everywhere else the folder itself, unchanged.
std::filesystem::path base_path_for(const std::filesystem::path& exe_folder, bool is_macos);

// The running executable's real path (links resolved).
std::filesystem::path running_executable_path();

// The site folder of the running program, from the executable's real path.
std::filesystem::path get_base_path();

// A site folder named on a command line: made absolute against the current
// folder and lexically normalised, without a trailing separator.
std::filesystem::path site_folder_from_argument(std::string_view text);

// base_dir, config_path and site_prefix for a site folder.
SiteContext site_context_for(const std::filesystem::path& base_dir);

} // namespace plotwell
