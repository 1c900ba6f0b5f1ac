/*
 * Feeds hand-made desks to scan_desk_folders and flattens what comes back into plain strings for
 * comparison. desk_at makes the input records, scanned makes the results a fake scanner can
 * return, and scan_desks runs the phase and gathers its printed lines and codes.
 */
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
    // One list for each entry of codes, in the same order; it is empty for a desk without codes.
    std::vector<std::vector<std::string>> results; // the codes' texts
    std::vector<DeskCodes> codes;
};

// A scanner's result for one photo: full-size texts, then added ones, each
// read as CODE-128.
inline PhotoScan scanned(const std::vector<std::string>& full_size,
                         const std::vector<std::string>& added = {}) {
    PhotoSymbols symbols;
    for (const std::string& text : full_size)
        symbols.full_size.push_back({0, text, "CODE-128"});
    for (const std::string& text : added)
        symbols.added.push_back({0, text, "CODE-128"});
    return symbols;
}

// Without scanners the real zbar ones are used. With available false the scan gets a null factory,
// even if scanners is given.
inline ScanRun scan_desks(const std::vector<DeskRecord>& desks, unsigned threads = 0,
                          const PhotoScannerFactory* scanners = nullptr, bool available = true) {
    // Made at the first call and kept, so its address stays valid for later scans.
    static const PhotoScannerFactory zbar = zbar_photo_scanners();
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = threads;
    RunContext run(options);
    ScanRun result;
    result.codes =
        scan_desk_folders(desks, run, available ? (scanners ? scanners : &zbar) : nullptr);
    for (const DeskCodes& codes : result.codes) {
        std::vector<std::string>& texts = result.results.emplace_back();
        for (const DeskCode& code : codes)
            texts.push_back(code.text);
    }
    result.lines = std::move(lines.lines);
    return result;
}

inline DeskRecord desk_at(const std::filesystem::path& path) {
    return {"Open Office", path.filename().string(), path, kPodDesk, "open_office", {}};
}

} // namespace plotwell::script_test
