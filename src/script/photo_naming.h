#pragma once
// Phase 3: every photo under the processed section folders gets its
// normalised name, "{root} - {folder components} - {n}{extension}".

#include <filesystem>
#include <string>
#include <vector>

#include "base/site_context.h"
#include "script/run_context.h"

namespace plotwell {

// Renames the photos and prints the phase's lines. Returns the paths, after
// renaming, of every photo that carries its normalised name (the photos that
// the consolidation takes), in walk order.
std::vector<std::filesystem::path>
normalize_photo_names(const SiteContext& site,
                      const std::vector<std::string>& folder_names, RunContext& run);

// The name a photo gets as the n-th of a folder: `base` is the root name and
// the folder's components joined with " - ".
std::string normalized_photo_name(const std::string& base, std::int64_t n,
                                  std::string_view extension);

} // namespace plotwell
