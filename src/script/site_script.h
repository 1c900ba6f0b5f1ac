#pragma once
// The site script: folders, barcode manifest, photo names, "All Photos".

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/console.h"
#include "base/failure.h"

namespace plotwell {

enum class ScriptPhase { Folders, Barcodes, Naming, Consolidation };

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
};

// Runs the four phases on the site folder. Missing or non-JSON config.json
// ends the run normally after its console line. Other failures throw
// ScriptFailure (or another std::exception) out of the run.
void run_script_logic(const std::filesystem::path& base_dir, const ScriptOptions& options = {});

} // namespace plotwell
