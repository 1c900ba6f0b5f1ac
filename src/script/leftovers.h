#pragma once
// What stopped writers left behind: temporary files in the site folder and
// the shadow folders of dry runs.

#include <filesystem>
#include <string>

namespace plotwell {

// The folder that dry runs make their shadows in: $TMPDIR, else /tmp.
std::filesystem::path dry_run_parent();

// The mkdtemp pattern of this process's dry-run shadow folder in
// dry_run_parent(): "plotwell-dry-run-{pid}-{start ticks}-XXXXXX" (the
// writer as in temporary file names).
std::string dry_run_shadow_pattern();

// Removes the temporary files in the site folder whose writer (a run or a
// configuration save) is gone, and the dry-run shadow folders of processes
// that are gone (temporary_writer_gone: a process id now held by another
// process counts as gone). (The temporary copies in "All Photos"
// are removed by the consolidation when it lists that folder.)
void remove_leftovers(const std::filesystem::path& base_dir);

} // namespace plotwell
