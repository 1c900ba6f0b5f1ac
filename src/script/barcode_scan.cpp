/*
 * Collects the distinct barcodes of each desk folder and prints the messages in a fixed order
 * although photos are read in parallel. All folders are listed first into one flat job list, where
 * each desk owns a contiguous range. Pool workers open and read the photos, while the calling
 * thread takes the results in job order, prints the lines and builds each desk's codes. The job
 * list must be complete before the pool is made, because workers hold references into it.
 */
#include "script/barcode_scan.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "barcodes/barcode_passes.h"
#include "barcodes/photo_reading.h"
#include "barcodes/reader_pool.h"
#include "base/fs_ops.h"
#include "base/utf8.h"
#include "script/location_code.h"
#include "script/ordered_pool.h"
#include "script/photo_files.h"
#include "script/photo_open.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// What listing one desk folder gave.
struct DeskListing {
    enum class State { Missing, Failed, Listed } state = State::Missing;
    std::string error;
    std::size_t first_photo = 0; // index into the photo list
    std::size_t photo_count = 0;
};

struct PhotoJob {
    fs::path path;
    std::string name;
    std::shared_ptr<const SiteDir> folder;
};

DeskListing list_desk(const fs::path& folder, std::vector<PhotoJob>& jobs, RunContext& run) {
    DeskListing listing;
    if (!entry_exists(folder))
        return listing;
    Result<SiteDir> opened = open_run_folder(run, folder);
    // The entry exists but its target does not, so the state stays Missing and the desk gets no
    // error line.
    if (!opened && !target_exists(folder))
        return listing; // a dangling link: no folder, as before
    Result<std::vector<FolderEntry>> entries =
        opened ? opened->entries() : Result<std::vector<FolderEntry>>(Error{opened.error()});
    // Covers both a folder that could not be opened and one that could not be read. Past this
    // point opened holds a value.
    if (!entries) {
        listing.state = DeskListing::State::Failed;
        listing.error = entries.error();
        return listing;
    }
    // Shared by the folder's jobs, so the open folder lives until the last of them is gone.
    const auto dir = std::make_shared<const SiteDir>(std::move(*opened));
    // Name order fixes the job order, and with it the order of messages and codes.
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    listing.state = DeskListing::State::Listed;
    listing.first_photo = jobs.size();
    for (FolderEntry& entry : *entries) {
        if (!is_photo_name(entry.name))
            continue;
        if (const auto st = dir->entry_status(entry.name); st && S_ISREG(st->st_mode))
            run.ledger().first_seen(*st);
        // Braced initializers are evaluated left to right, so the path is built before the name is
        // moved away.
        jobs.push_back({folder / entry.name, std::move(entry.name), dir});
    }
    // Desks with 3, 0 and 2 photos get first_photo 0, 3 and 3.
    listing.photo_count = jobs.size() - listing.first_photo;
    return listing;
}

class DeskResult {
public:
    // Adds a code when its text is new; true when it was.
    bool add(const FoundSymbol& symbol, const fs::path& photo) {
        // Only the text decides: the same text in another symbology or a later photo is a
        // duplicate, and the first photo keeps the code.
        if (!seen_.insert(symbol.data).second)
            return false;
        codes_.push_back({symbol.data, symbol.symbology, photo});
        return true;
    }
    DeskCodes take() { return std::move(codes_); }

private:
    DeskCodes codes_;
    std::unordered_set<std::string> seen_;
};

// Adds one photo's symbols to the desk's result; false when one of them is
// not valid UTF-8, which ends that photo with an error line.
bool report_symbols(const PhotoJob& job, const std::vector<FoundSymbol>& symbols,
                    DeskResult& result, RunContext& run) {
    // Codes added before an invalid symbol stay in the result; only the rest of the photo is
    // dropped.
    for (const FoundSymbol& symbol : symbols) {
        // Noise can give a symbol without data: no code, no empty column.
        if (symbol.data.empty())
            continue;
        // A location label says where the photo was taken, not what is there.
        if (is_location_code(symbol.data))
            continue;
        if (const auto error = utf8::validation_error(symbol.data)) {
            run.line(LineKind::ItemError, "  [Barcode] Error reading " + job.name + ": " + *error);
            return false;
        }
        if (result.add(symbol, job.path))
            run.line("  [Barcode] Found: " + symbol.data + " in " + job.name);
    }
    return true;
}

} // namespace

std::string photo_error_line(const fs::path& photo, const PhotoScan& scan) {
    if (scan.error_kind() == ErrorKind::Interrupted)
        return "Could not read " + photo.string() + ": " + scan.error();
    return "  [Barcode] Error reading " + photo.filename().string() + ": " + scan.error();
}

PhotoScannerFactory zbar_photo_scanners(bool matrix_reader, ReadingPlace place) {
    if (place == ReadingPlace::ThisProcess)
        return [matrix_reader] {
            // Held by shared_ptr because std::function copies its target: copies of one scanner
            // then use the same reader.
            auto reading = std::make_shared<PhotoReading>(matrix_reader);
            return [reading](const OpenPhoto& photo) -> PhotoScan {
                return reading->read(photo.fd, shared_budget_gate());
            };
        };
    return [matrix_reader] {
        // The thread's reader, given back when the thread is done.
        auto lease = std::make_shared<ReaderLease>();
        return [lease, matrix_reader](const OpenPhoto& photo) -> PhotoScan {
            return lease->reader().read(photo.fd, matrix_reader, photo.path, shared_budget_gate());
        };
    };
}

std::vector<DeskCodes> scan_desk_folders(const std::vector<DeskRecord>& desks, RunContext& run,
                                         const PhotoScannerFactory* scanners) {
    run.phase_started(ScriptPhase::Barcodes);
    run.line("\n[Barcode] Scanning desk folders for barcodes ...");
    std::vector<DeskCodes> results(desks.size());

    if (scanners == nullptr) {
        // No photo is read, so the phase counts no items.
        for (const DeskRecord& desk : desks) {
            run.line(LineKind::Skipped, "  [Barcode] Skipped " + desk.path.filename().string() +
                                            ": Library not available.");
            run.stop_point();
        }
        return results;
    }

    // Lives longer than the pool, which is declared later and so destroyed first.
    std::vector<PhotoJob> jobs;
    std::vector<DeskListing> listings;
    listings.reserve(desks.size());
    for (const DeskRecord& desk : desks)
        listings.push_back(list_desk(desk.path, jobs, run));
    // The items are the photos to read.
    run.set_total(jobs.size());

    struct JobScan {
        PhotoScan scan = Error{};
        bool outside_link = false;
    };
    // Workers get the run as const; lines, counts and results are handled by the calling thread
    // alone.
    const RunContext& reading = run;
    OrderedPool<JobScan> pool(
        jobs.size(), run.threads(),
        [&jobs, &reading, scanners]() -> OrderedPool<JobScan>::ItemFunction {
            PhotoScanner scanner = (*scanners)();
            return [scanner, &jobs, &reading](std::size_t i) {
                const PhotoJob& job = jobs[i];
                // Owns the descriptor until the scanner has returned.
                OpenedPhoto photo = open_photo(reading, *job.folder, job.name);
                if (photo.state == OpenedPhoto::State::OutsideLink)
                    return JobScan{Error{}, true};
                if (photo.state == OpenedPhoto::State::Failed)
                    return JobScan{Error{photo.error}, false};
                return JobScan{scanner(OpenPhoto{job.path, photo.fd.get()}), false};
            };
        },
        [](std::size_t, const std::exception& e) {
            // An exception while reading becomes the error of that one photo, and the other photos
            // go on.
            return JobScan{Error{e.what()}, false};
        });

    for (std::size_t d = 0; d < desks.size(); ++d) {
        const DeskListing& listing = listings[d];
        run.set_folder(desks[d].path);
        // A failed listing has no photos, so both loops below do nothing and the desk ends with an
        // empty list.
        if (listing.state == DeskListing::State::Failed)
            run.item_failed("  [Barcode] Error scanning folder: " + listing.error,
                            desks[d].path.string(), listing.error);
        DeskResult result;
        // Full-size codes photo by photo, then what the extra passes added.
        std::vector<PhotoScan> scans;
        scans.reserve(listing.photo_count);
        // True for photos whose full-size symbols were all reported; the others get no second
        // round.
        std::vector<bool> whole(listing.photo_count, false);
        for (std::size_t k = 0; k < listing.photo_count; ++k) {
            const std::size_t i = listing.first_photo + k;
            // Indexes rise steadily across desks, so results are taken in list order whichever
            // worker finishes first.
            JobScan taken = pool.take(i);
            PhotoScan& scan = scans.emplace_back(std::move(taken.scan));
            if (taken.outside_link)
                run.line(LineKind::Skipped, "  [Barcode] " + outside_file_link_line(jobs[i].name));
            else if (!scan) // the site check finds the unreadable photo itself
                run.line(LineKind::ItemError, photo_error_line(jobs[i].path, scan));
            else
                whole[k] = report_symbols(jobs[i], scan->kept_full_size(), result, run);
            // A stop here leaves no manifest; what the run did before stays.
            run.item_done();
        }
        // If photo 1 has A at full size and X from an extra pass, and photo 2 has B at full size,
        // the desk's list is A, B, X.
        for (std::size_t k = 0; k < listing.photo_count; ++k)
            if (whole[k])
                report_symbols(jobs[listing.first_photo + k], scans[k]->added, result, run);
        results[d] = result.take();
    }
    return results;
}

} // namespace plotwell
