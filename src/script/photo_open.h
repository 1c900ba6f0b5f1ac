#pragma once
// Opening the folders and photos of a run beneath the site folder.

#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "base/site_dir.h"
#include "script/run_context.h"

namespace plotwell {

// The folder at `path` (absolute): beneath the run's site folder when the
// run has one open (no link followed on the way; a folder that is itself a
// link is followed when its target lies inside the site), else the folder
// itself.
Result<SiteDir> open_run_folder(const RunContext& run, const std::filesystem::path& path);

struct OpenedPhoto {
    enum class State { Opened, OutsideLink, Failed };
    State state = State::Failed;
    FileDescriptor fd;     // Opened: the regular file, for reading
    struct stat status {}; // Opened: its status when opened
    std::string error;     // Failed: why, without the path
    int error_number = 0;  // Failed: the error number, when the system gave one
};

// The photo `name` of `folder`, a regular file opened for reading without
// blocking. A photo that is a link is opened only when its target lies
// inside the site folder (or the run's links_into folder): its target is then
// opened beneath that folder, no further link followed; a link elsewhere
// gives OutsideLink and is not opened.
OpenedPhoto open_photo(const RunContext& run, const SiteDir& folder, const std::string& name);

// "Skipped {path}: a link to a file outside the site folder"
std::string outside_file_link_line(const std::filesystem::path& path);

// "Left {path}: changed during the run; run again"
std::string changed_photo_line(const std::filesystem::path& path);

} // namespace plotwell
