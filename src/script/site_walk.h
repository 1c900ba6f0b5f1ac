#pragma once
// The folders under the section roots that the naming phase handles.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/site_dir.h"

namespace plotwell {

struct WalkFolder {
    std::filesystem::path path;            // absolute and normalised
    std::vector<std::string> folder_names; // sub-folders, links to folders included
    std::vector<std::string> other_names;  // every other entry
    std::vector<struct stat> other_status; // theirs, links not followed (zeroed when unknown)
};

// get_walk_stream: walks each root that is an existing folder top-down (the
// folder, then each sub-folder in listing order, recursively), never
// entering a link to a folder. A folder that cannot be listed is passed
// over; so is a folder already handled in this walk, so a folder under two
// roots is visited once. `roots` must be absolute and normalised. With
// `site`, every folder is opened beneath it, no link followed on the way, so
// a folder swapped for a link meanwhile is passed over as one that cannot
// be listed.
void get_walk_stream(const std::vector<std::filesystem::path>& roots,
                     const std::function<void(const WalkFolder&)>& visit,
                     const SiteDir* site = nullptr);

} // namespace plotwell
