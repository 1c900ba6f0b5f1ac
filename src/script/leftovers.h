#pragma once
// What stopped writers left behind: temporary files in the site folder and
// the shadow folders of dry runs.

#include <filesystem>
#include <string>

namespace plotwell {

// The folder that dry runs make their shadows in: $TMPDIR, else /tmp.
std::filesystem::path dry_run_parent();

// The mkdtemp pattern of this process's dry-run shadow folder in
// dry_run_parent(): "plotwell-dry-run-{pid}-XXXXXX".
std::string dry_run_shadow_pattern();

// Removes the temporary files in the site folder whose writer (a run or a
// configuration save) is no longer a live process, and the dry-run shadow
// folders of processes that are gone. (The temporary copies in "All Photos"
// are removed by the consolidation when it lists that folder.)
void remove_leftovers(const std::filesystem::path& base_dir);

} // namespace plotwell
