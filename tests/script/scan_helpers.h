#pragma once
// Running the barcode phase on hand-made desk records.

#include <string>
#include <vector>

#include "base/console.h"
#include "script/barcode_scan.h"
#include "script/run_context.h"

namespace plotwell::script_test {

struct ScanRun {
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> results;
};

inline ScanRun scan_desks(const std::vector<DeskRecord>& desks, unsigned threads = 0,
                          const PhotoScannerFactory* scanners = nullptr, bool available = true) {
    static const PhotoScannerFactory zbar = zbar_photo_scanners();
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = threads;
    RunContext run(options);
    ScanRun result;
    result.results =
        scan_desk_folders(desks, run, available ? (scanners ? scanners : &zbar) : nullptr);
    result.lines = std::move(lines.lines);
    return result;
}

inline DeskRecord desk_at(const std::filesystem::path& path) {
    return {"Open Office", path.filename().string(), path, POD_DESK, "open_office", {}};
}

} // namespace plotwell::script_test
