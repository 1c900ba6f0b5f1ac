#pragma once
// Phase 3: every photo under the processed section folders gets its
// normalised name, "{root} - {folder components} - {n}{extension}".

#include <filesystem>
#include <string>
#include <vector>

#include "base/site_context.h"
#include "script/naming_plan.h"
#include "script/run_context.h"

namespace plotwell {

// Renames the photos and prints the phase's lines. Folders are opened and
// photos renamed beneath the run's site folder (renameat2 on the folder's
// descriptor): a folder swapped for a link meanwhile is refused. A photo
// whose size or modification time changed since the run first saw it is
// left for the next run with one line and neither renamed nor returned. A
// photo whose new name the file system would not take (over NAME_MAX bytes,
// or a path of PATH_MAX or more) keeps its name and is returned; its section
// gets one line and one finding, name_too_long_text. Returns the paths,
// after renaming, of every photo that carries its normalised name or keeps
// its name so (the photos that the consolidation takes), in walk order.
// `section_names`, parallel to `folder_names`, name the sections in
// findings (their folder names where not given).
std::vector<std::filesystem::path>
normalize_photo_names(const SiteContext& site, const std::vector<std::string>& folder_names,
                      RunContext& run, const std::vector<std::string>& section_names = {});

// "Name too long for the file system: shorten the folder name of section '{section}'"
std::string name_too_long_text(const std::string& section);

} // namespace plotwell
