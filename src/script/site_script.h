#pragma once
// The site script: folders, barcode manifest, photo names, "All Photos".

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/console.h"
#include "base/failure.h"
#include "base/site_context.h"
#include "script/site_check_summary.h"

namespace plotwell {

class PhotoCache;

enum class ScriptPhase { Folders, Barcodes, Naming, Consolidation };

// Where a run stands: the phase, the items done in it, the items it has in
// all (0 while not known) and the folder being worked on.
struct RunProgress {
    ScriptPhase phase = ScriptPhase::Folders;
    std::size_t done = 0;
    std::size_t total = 0;
    std::string folder;
};

// Thrown out of the run when the stop flag was set; the run ends between two
// items, and what was done stays done.
class RunStopped : public std::runtime_error {
public:
    RunStopped() : std::runtime_error("Script stopped.") {}
};

struct ScriptOptions {
    // Console lines, in the order a one-by-one run prints them.
    LineSink out = stdout_sink();
    // Called on the calling thread when a phase starts and after each item
    // (folder created, photo read for barcodes, photo named, photo consolidated).
    std::function<void(ScriptPhase phase, std::size_t items_done)> progress;
    // Worker threads for decoding photos; 0 = one per core.
    unsigned threads = 0;
    // When false, the barcode phase behaves as if no decoder were available.
    bool barcode_lib = true;
    // Called on the calling thread with totals and the current folder, at the
    // same moments as `progress`.
    std::function<void(const RunProgress&)> on_progress;
    // When set and true, the run throws RunStopped after the item in hand.
    const std::atomic<bool>* stop = nullptr;
    // When false, the run reads no equipment folder and neither checks the
    // site nor writes site_codes.csv and site_report.html (a run as before
    // the check existed, e.g. as a benchmark's baseline).
    bool site_check = true;
    // Set by run_dry only, whose run plays on a shadow of the site: a copy
    // into "All Photos" is made as an empty file of the copy's name, so the
    // shadow never holds the photos' data.
    bool shadow_copies = false;
    // What photos gave in earlier runs (photo_cache.h); nullptr reads and
    // hashes every photo.
    PhotoCache* cache = nullptr;
};

// The console line and the failure of a run refused because another run
// holds the site folder's lock.
inline constexpr const char* RUN_IN_PROGRESS = "Another run is in progress on this site folder.";

// The failure of a run refused for the lock, after the RUN_IN_PROGRESS line:
// "the site folder is locked by process 4321 (plotwell-run)", or "... by
// another process" when the holder is not listed.
std::string run_in_progress_failure(const std::filesystem::path& base_dir);

// What a run did: whether its phases ran, and the site check's summary.
struct RunOutcome {
    bool ran = false;       // false when config.json was missing or not JSON
    SiteCheckSummary check; // check.checked is false when the check was off
    std::size_t photos_read = 0;       // photos the barcode readers read
    std::size_t photos_from_cache = 0; // photos whose reading came from the cache
};

// Runs the four phases on the site folder, then the site check, which
// writes site_codes.csv and site_report.html and prints its summary line.
// Missing or non-JSON config.json ends the run after its console line with
// ran = false. The run holds an exclusive lock on the site folder; while
// another run holds it, the run prints RUN_IN_PROGRESS and fails at once
// with run_in_progress_failure. Other failures throw ScriptFailure (or another std::exception) out
// of the run.
RunOutcome run_script_logic(const SiteContext& site, const ScriptOptions& options = {});

} // namespace plotwell
