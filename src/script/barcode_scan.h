#pragma once
// Phase 2: the barcodes in the photos of every desk folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "script/desk_record.h"
#include "script/run_context.h"

namespace plotwell {

// The barcodes of one photo: the data of every symbol, in the decoder's order,
// or nullopt and the reader's description of why the photo could not be read.
struct PhotoScan {
    std::optional<std::vector<std::string>> symbols;
    std::string error;
};

// Reads one photo; used by one thread only.
using PhotoScanner = std::function<PhotoScan(const std::filesystem::path& photo)>;
// Makes one scanner per worker thread (each keeps its own buffers).
using PhotoScannerFactory = std::function<PhotoScanner()>;

// Photos decoded to grey and read by ZBar at its default settings.
PhotoScannerFactory zbar_photo_scanners();

// The distinct barcode texts of each desk folder, in the order first found,
// one list per desk record. Prints the phase's lines in record order, exactly
// as scanning the folders one by one would; photos are read on run.threads()
// threads. Symbol data must be strict UTF-8. Without scanners (no decoder
// available) every desk gets its skip line and an empty list.
std::vector<std::vector<std::string>> scan_desk_folders(const std::vector<DeskRecord>& desks,
                                                        RunContext& run,
                                                        const PhotoScannerFactory* scanners);

} // namespace plotwell
