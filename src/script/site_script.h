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

namespace plotwell {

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
    // (folder created, desk folder scanned, photo named, photo consolidated).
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
};

// The console line and the failure of a run refused because another run
// holds the site folder's lock.
inline constexpr const char* RUN_IN_PROGRESS = "Another run is in progress on this site folder.";

// Runs the four phases on the site folder; true when they ran. Missing or
// non-JSON config.json ends the run after its console line and gives false. The run holds an exclusive
// lock on the site folder; while another run holds it, the run prints
// RUN_IN_PROGRESS and fails with it at once. Other failures throw
// ScriptFailure (or another std::exception) out of the run.
bool run_script_logic(const std::filesystem::path& base_dir, const ScriptOptions& options = {});

} // namespace plotwell
