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
// left for the next run with one line and neither renamed nor returned. Returns the paths, after
// renaming, of every photo that carries its normalised name (the photos that
// the consolidation takes), in walk order.
std::vector<std::filesystem::path>
normalize_photo_names(const SiteContext& site, const std::vector<std::string>& folder_names,
                      RunContext& run);

} // namespace plotwell
