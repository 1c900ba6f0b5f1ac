#pragma once
// Where and how the update check asks for a newer version.

#include <filesystem>
#include <string>

#include "base/version.h"

namespace plotwell {

inline constexpr const char* kUpdateCheckUrl = PLOTWELL_UPDATE_URL;

struct UpdateSettings {
    std::string base_url = kUpdateCheckUrl; // ends in '/'
    std::string app_version = kAppVersion;
    // Extra CA bundle to trust (PEM); empty = the system's store. For tests
    // that run their own HTTPS server.
    std::string ca_file;
    long timeout_seconds = 5;
};

// A file or folder of this name in the user's configuration folder
// ($XDG_CONFIG_HOME/plotwell, by default ~/.config/plotwell) turns the update
// check at the editor's start off; removing it turns the check on again.
inline constexpr const char* kUpdateCheckOffEntry = "no-update-check";

// True when `plotwell_config_folder` (the user's configuration folder joined
// with "plotwell") holds kUpdateCheckOffEntry. An empty folder path: false.
bool update_check_turned_off(const std::filesystem::path& plotwell_config_folder);

} // namespace plotwell
