/*
 * Takes an entry's mere existence as the answer, whatever its type or content.
 */
#include "update/update_settings.h"

#include <sys/stat.h>

namespace plotwell {

bool update_check_turned_off(const std::filesystem::path& plotwell_config_folder) {
    if (plotwell_config_folder.empty())
        return false;
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts too.
    return ::lstat((plotwell_config_folder / kUpdateCheckOffEntry).c_str(), &st) == 0;
}

} // namespace plotwell
