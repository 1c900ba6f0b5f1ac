#include "script/barcode_scan.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include <dirent.h>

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

PhotoScan scan_photo(PhotoDecoder& decoder, MultiPassReader& reader, const fs::path& path) {
    PhotoScan scan;
    const DecodeStatus status = decoder.decode(path);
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
    // Adds a text when it is new; true when it was.
    bool add(const std::string& text) {
        if (!seen_.insert(text).second)
            return false;
        texts_.push_back(text);
        return true;
    }
    std::vector<std::string> take() { return std::move(texts_); }

private:
    std::vector<std::string> texts_;
    std::unordered_set<std::string> seen_;
};

void report_photo(const PhotoJob& job, const PhotoScan& scan, DeskResult& result, RunContext& run) {
    if (!scan.symbols) {
        run.line("  [Barcode] Error reading " + job.name + ": " + scan.error);
        return;
    }
    for (const std::string& data : *scan.symbols) {
        if (const auto error = utf8::validation_error(data)) {
            run.line("  [Barcode] Error reading " + job.name + ": " + *error);
            return;
        }
        if (result.add(data))
            run.line("  [Barcode] Found: " + data + " in " + job.name);
    }
}

} // namespace

PhotoScannerFactory zbar_photo_scanners() {
    return [] {
        struct Worker {
            PhotoDecoder decoder;
            MultiPassReader reader;
        };
        auto worker = std::make_shared<Worker>();
        return [worker](const fs::path& photo) {
            return scan_photo(worker->decoder, worker->reader, photo);
        };
    };
}

std::vector<std::vector<std::string>> scan_desk_folders(const std::vector<DeskRecord>& desks,
                                                        RunContext& run,
                                                        const PhotoScannerFactory* scanners) {
    run.phase_started(ScriptPhase::Barcodes);
    run.line("\n[Barcode] Scanning desk folders for barcodes ...");
    std::vector<std::vector<std::string>> results(desks.size());
    run.set_total(desks.size());

    if (scanners == nullptr) {
        for (const DeskRecord& desk : desks) {
            run.line("  [Barcode] Skipped " + desk.path.filename().string() +
                     ": Library not available.");
            run.item_done();
        }
        return results;
    }

    std::vector<PhotoJob> jobs;
    std::vector<DeskListing> listings;
    listings.reserve(desks.size());
    for (const DeskRecord& desk : desks)
        listings.push_back(list_desk(desk.path, jobs));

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
        for (std::size_t k = 0; k < listing.photo_count; ++k) {
            const std::size_t i = listing.first_photo + k;
            report_photo(jobs[i], pool.take(i), result, run);
        }
        results[d] = result.take();
        run.item_done();
    }
    return results;
}

} // namespace plotwell
