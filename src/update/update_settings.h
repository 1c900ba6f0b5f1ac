#pragma once
// Where and how the update check asks for a newer version.

#include <string>

#include "base/version.h"

namespace plotwell {

inline constexpr const char* UPDATE_CHECK_URL = PLOTWELL_UPDATE_URL;

struct UpdateSettings {
    std::string base_url = UPDATE_CHECK_URL; // ends in '/'
    std::string app_version = APP_VERSION;
    // Extra CA bundle to trust (PEM); empty = the system's store. For tests
    // that run their own HTTPS server.
    std::string ca_file;
    long timeout_seconds = 5;
};

} // namespace plotwell
