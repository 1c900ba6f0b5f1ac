#pragma once
// What the caller of a run hands it: where its lines go, how it reports
// progress, when it stops and the run's settings.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/console.h"

namespace plotwell {

class PhotoCache;
class ReportPhotoMemo;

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

// Console lines written to standard output, whatever their kind.
inline KindedSink stdout_kinded_sink() {
    return stdout_sink();
}

struct ScriptOptions {
    // Console lines with their kinds, in the order a one-by-one run prints them.
    KindedSink out = stdout_kinded_sink();
    // Called on the calling thread when a phase starts, when the number of
    // its items is known and after each item (folder created, photo read for
    // barcodes, photo named, photo consolidated).
    std::function<void(const RunProgress&)> on_progress;
    // Worker threads for decoding photos; 0 = one per core.
    unsigned threads = 0;
    // When false, the barcode phase behaves as if no decoder were available.
    bool barcode_lib = true;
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
    // Set by run_dry only: the real site folder, into which the shadow's
    // links to photos lead. A photo link is otherwise followed only when its
    // target lies inside the site folder.
    std::filesystem::path links_may_lead_into;
    // Called on the calling thread just before each of the phases after the
    // first begins, with that phase (for tests that change the site between
    // two phases).
    std::function<void(ScriptPhase next)> between_phases;
    // What photos gave in earlier runs (photo_cache.h); nullptr reads and
    // hashes every photo.
    PhotoCache* cache = nullptr;
    // False reads the photos in this process instead of reader processes
    // (reader_pool.h): for the benchmark's comparison only.
    bool reader_processes = true;
    // Thumbnails and capture times of the report kept from earlier runs
    // (report_photo_memo.h), e.g. by the review view; nullptr makes them all.
    ReportPhotoMemo* report_photos = nullptr;
};

} // namespace plotwell
