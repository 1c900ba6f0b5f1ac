#pragma once
// Phase 2: the barcodes in the photos of every desk folder.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "barcodes/barcode_passes.h"
#include "base/result.h"
#include "script/desk_record.h"
#include "script/run_context.h"

namespace plotwell {

// The barcodes of one photo: the symbols of the full-size pass in the
// decoder's order and those the extra passes added, or the reader's
// description of why the photo could not be read.
using PhotoScan = Result<PhotoSymbols>;

// A photo the scan has opened: its path (for messages) and the descriptor to
// read it from. Converts to the path for scanners that only name photos.
struct OpenPhoto {
    std::filesystem::path path;
    int fd = -1;
    operator const std::filesystem::path&() const { return path; }
};

// Reads one photo; used by one thread only.
using PhotoScanner = std::function<PhotoScan(const OpenPhoto& photo)>;
// Makes one scanner per worker thread (each keeps its own buffers).
using PhotoScannerFactory = std::function<PhotoScanner()>;

// Where photos are decoded and read: in reader processes (reader_pool.h),
// or in this process (for the benchmark's comparison only).
enum class ReadingPlace { ReaderProcesses, ThisProcess };

// Where the run's options have photos read.
inline ReadingPlace reading_place(const ScriptOptions& options) {
    return options.reader_processes ? ReadingPlace::ReaderProcesses : ReadingPlace::ThisProcess;
}

// Photos decoded to grey and read by ZBar at its default settings, then by
// the extra passes (MultiPassReader); the matrix reader's passes only with
// `matrix_reader`. All scanners share one memory budget.
PhotoScannerFactory zbar_photo_scanners(bool matrix_reader = true,
                                        ReadingPlace place = ReadingPlace::ReaderProcesses);

// The line of a photo that could not be read: "Could not read {path}: the
// reader stopped (SIGABRT)" when its reader ended, else "  [Barcode] Error
// reading {name}: {error}".
std::string photo_error_line(const std::filesystem::path& photo, const PhotoScan& scan);

// The distinct barcodes of each desk folder, one list per desk record: first
// the codes of every photo's full-size pass, photo by photo, then the codes
// that the extra passes added, photo by photo. So a code that only an extra
// pass reads in one photo never moves the full-size codes of a later photo
// to another column. Symbols without data are left out. Prints a "Found"
// line as each code joins the list, in record order, exactly as scanning the
// folders one by one would; photos are read on run.threads() threads. Symbol
// data must be strict UTF-8: invalid data ends that photo (its added codes
// too). Folders and photos are opened beneath the run's site folder: a
// desk folder that has become a link is an error of that folder, a photo
// that is a link out of the site is skipped with one line, and a photo is
// read through the descriptor the scan opened. Without scanners (no decoder
// available) every desk gets its skip
// line and an empty list.
std::vector<DeskCodes> scan_desk_folders(const std::vector<DeskRecord>& desks, RunContext& run,
                                         const PhotoScannerFactory* scanners);

} // namespace plotwell
