#include "script/barcode_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include <dirent.h>
#include <unistd.h>

#include "base/utf8.h"
#include "photos/barcode_passes.h"
#include "base/fs_ops.h"
#include "script/ordered_pool.h"
#include "photos/photo_decoder.h"
#include "script/photo_files.h"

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
};

// The names directly in a folder, or the error that listing it gave.
std::optional<std::vector<std::string>> list_names(const fs::path& folder, std::string& error) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        error = os_error_text(errno, folder);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                error = os_error_text(errno, folder);
                ::closedir(dir);
                return std::nullopt;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

DeskListing list_desk(const fs::path& folder, std::vector<PhotoJob>& jobs) {
    DeskListing listing;
    if (!target_exists(folder))
        return listing;
    std::optional<std::vector<std::string>> names = list_names(folder, listing.error);
    if (!names) {
        listing.state = DeskListing::State::Failed;
        return listing;
    }
    std::sort(names->begin(), names->end());
    listing.state = DeskListing::State::Listed;
    listing.first_photo = jobs.size();
    for (std::string& name : *names)
        if (is_photo_name(name))
            jobs.push_back({folder / name, std::move(name)});
    listing.photo_count = jobs.size() - listing.first_photo;
    return listing;
}

// The photo opened without blocking (a FIFO named x.jpg would hang a plain
// open) and checked to be a regular file; the decoder then reads that same
// open file through /proc, so nothing can be swapped in between.
class OpenPhoto {
public:
    explicit OpenPhoto(const fs::path& path) : fd_(open_regular_file(path, error_)) {}
    ~OpenPhoto() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenPhoto(const OpenPhoto&) = delete;
    OpenPhoto& operator=(const OpenPhoto&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::string error() const { return error_ == 0 ? "Not a regular file" : std::strerror(error_); }
    fs::path path_for_decoder(const fs::path& path) const {
        static const bool proc = is_folder("/proc/self/fd");
        return proc ? fs::path("/proc/self/fd/" + std::to_string(fd_)) : path;
    }

private:
    int error_ = 0;
    int fd_;
};

PhotoScan scan_photo(PhotoDecoder& decoder, MultiPassReader& reader, const fs::path& path) {
    PhotoScan scan;
    const OpenPhoto photo(path);
    if (!photo.ok()) {
        scan.error = photo.error();
        return scan;
    }
    const DecodeStatus status = decoder.decode(photo.path_for_decoder(path));
    if (!status.ok()) {
        scan.error = status.error();
        return scan;
    }
    scan.symbols = reader.read(decoder.image());
    if (!scan.symbols)
        scan.error = "the barcode decoder could not take the image";
    return scan;
}

class DeskResult {
public:
    // Adds a code when its text is new; true when it was.
    bool add(const FoundSymbol& symbol, const fs::path& photo) {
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
    for (const FoundSymbol& symbol : symbols) {
        // Noise can give a symbol without data: no code, no empty column.
        if (symbol.data.empty())
            continue;
        if (const auto error = utf8::validation_error(symbol.data)) {
            run.line("  [Barcode] Error reading " + job.name + ": " + *error);
            return false;
        }
        if (result.add(symbol, job.path))
            run.line("  [Barcode] Found: " + symbol.data + " in " + job.name);
    }
    return true;
}

} // namespace

PhotoScannerFactory zbar_photo_scanners(bool matrix_reader) {
    return [matrix_reader] {
        struct Worker {
            explicit Worker(bool matrix) : reader(extra_scan_passes(matrix)) {}
            PhotoDecoder decoder;
            MultiPassReader reader;
        };
        auto worker = std::make_shared<Worker>(matrix_reader);
        return [worker](const fs::path& photo) {
            return scan_photo(worker->decoder, worker->reader, photo);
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
            run.line("  [Barcode] Skipped " + desk.path.filename().string() +
                     ": Library not available.");
            run.stop_point();
        }
        return results;
    }

    std::vector<PhotoJob> jobs;
    std::vector<DeskListing> listings;
    listings.reserve(desks.size());
    for (const DeskRecord& desk : desks)
        listings.push_back(list_desk(desk.path, jobs));
    // The items are the photos to read.
    run.set_total(jobs.size());

    OrderedPool<PhotoScan> pool(
        jobs.size(), run.threads(),
        [&jobs, scanners]() -> OrderedPool<PhotoScan>::ItemFunction {
            PhotoScanner scanner = (*scanners)();
            return [scanner, &jobs](std::size_t i) { return scanner(jobs[i].path); };
        },
        [](std::size_t, const std::exception& e) {
            return PhotoScan{std::nullopt, e.what()};
        });

    for (std::size_t d = 0; d < desks.size(); ++d) {
        const DeskListing& listing = listings[d];
        run.set_folder(desks[d].path);
        if (listing.state == DeskListing::State::Failed)
            run.line("  [Barcode] Error scanning folder: " + listing.error);
        DeskResult result;
        // Full-size codes photo by photo, then what the extra passes added.
        std::vector<PhotoScan> scans;
        scans.reserve(listing.photo_count);
        std::vector<bool> whole(listing.photo_count, false);
        for (std::size_t k = 0; k < listing.photo_count; ++k) {
            const std::size_t i = listing.first_photo + k;
            PhotoScan& scan = scans.emplace_back(pool.take(i));
            if (!scan.symbols)
                run.line("  [Barcode] Error reading " + jobs[i].name + ": " + scan.error);
            else
                whole[k] = report_symbols(jobs[i], scan.symbols->full_size, result, run);
            // A stop here leaves no manifest; what the run did before stays.
            run.item_done();
        }
        for (std::size_t k = 0; k < listing.photo_count; ++k)
            if (whole[k])
                report_symbols(jobs[listing.first_photo + k], scans[k].symbols->added, result,
                               run);
        results[d] = result.take();
    }
    return results;
}

} // namespace plotwell
