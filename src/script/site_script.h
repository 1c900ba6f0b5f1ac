#pragma once
// The site script: folders, barcode manifest, photo names, "All Photos".

#include <cstddef>
#include <optional>

#include "base/failure.h"
#include "base/fs_ops.h"
#include "base/site_context.h"
#include "config/json_document.h"
#include "script/run_options.h"
#include "script/site_check_summary.h"

namespace plotwell {

// The console line and the failure of a run refused because another run
// holds the site folder's lock.
inline constexpr const char* kRunInProgress = "Another run is in progress on this site folder.";

// The failure of a run refused for the lock, after the kRunInProgress line:
// "the site folder is locked by process 4321 (plotwell-run)", or "... by
// another process" when the holder is not listed.
std::string run_in_progress_failure(const std::filesystem::path& base_dir);

class RunContext;

// The start every run shares: config.json read (nullopt after the line of a
// missing or non-JSON file; an unreadable one throws ScriptFailure) ...
std::optional<ConfigRead> read_config_for_run(const std::filesystem::path& config_path,
                                              RunContext& starting);
// ... then the site folder locked: while another run holds it, the
// kRunInProgress line and a ScriptFailure saying who.
void lock_site_for_run(FolderLock& lock, const std::filesystem::path& base_dir,
                       RunContext& starting);

// What a run did: whether its phases ran, and the site check's summary.
struct RunOutcome {
    bool ran = false;                  // false when config.json was missing or not JSON
    SiteCheckSummary check;            // check.checked is false when the check was off
    std::size_t photos_read = 0;       // photos the barcode readers read
    std::size_t photos_from_cache = 0; // photos whose reading came from the cache
    std::size_t failed_items = 0;      // items that failed (LineKind::ItemError lines)
    std::size_t deferred_items = 0;    // items left for the next run (LineKind::Deferred)

    // True when the run ran and every item was handled.
    bool complete() const { return ran && failed_items == 0 && deferred_items == 0; }
};

// Runs the four phases on the site folder, then the site check, which
// writes site_codes.csv and site_report.html and prints its summary line.
// Missing or non-JSON config.json ends the run after its console line with
// ran = false. The run holds an exclusive lock on the site folder; while
// another run holds it, the run prints kRunInProgress and fails at once
// with run_in_progress_failure. Other failures throw ScriptFailure (or another std::exception) out
// of the run.
RunOutcome run_script_logic(const SiteContext& site, const ScriptOptions& options = {});

} // namespace plotwell
