#pragma once
// Temporary files in the site folder that stopped writers left behind.

#include <filesystem>

namespace plotwell {

// Removes the temporary files that earlier runs and configuration saves left
// in the site folder when they were stopped: the manifest's, whose writer
// held the run lock that the caller holds now, and the configuration's,
// whose writer is no longer a live process. (The temporary copies in
// "All Photos" are removed by the consolidation when it lists that folder.)
void remove_leftovers(const std::filesystem::path& base_dir);

} // namespace plotwell
