#include "script/barcode_scan.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "base/utf8.h"
#include "photos/barcode_passes.h"
#include "base/fs_ops.h"
#include "script/ordered_pool.h"
#include "photos/decode_budget.h"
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

DeskListing list_desk(const fs::path& folder, std::vector<PhotoJob>& jobs) {
    DeskListing listing;
    if (!target_exists(folder))
        return listing;
    Result<std::vector<FolderEntry>> entries = list_folder(folder);
    if (!entries) {
        listing.state = DeskListing::State::Failed;
        listing.error = entries.error();
        return listing;
    }
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    listing.state = DeskListing::State::Listed;
    listing.first_photo = jobs.size();
    for (FolderEntry& entry : *entries)
        if (is_photo_name(entry.name))
            jobs.push_back({folder / entry.name, std::move(entry.name)});
    listing.photo_count = jobs.size() - listing.first_photo;
    return listing;
}

// Bytes per pixel that reading a grey photo's barcodes holds beside the grey
// plane itself: the passes' scaled and turned copies and the readers' own
// buffers (measured on 200-megapixel photos).
constexpr std::size_t kReadBytesPerPixel = 2;

// Reads one photo. It is opened without blocking (a FIFO named x.jpg would
// hang a plain open) and checked to be a regular file; the decoder then
// reads that same open file through /proc, so nothing can be swapped in
// between.
PhotoScan read_photo(PhotoDecoder& decoder, MultiPassReader& reader, const fs::path& path,
                     DecodeBudget::Reservation& memory) {
    const Result<FileDescriptor> photo = open_regular_file(path);
    if (!photo)
        return Error{photo.error()};
    static const bool proc = is_folder("/proc/self/fd");
    const fs::path opened = proc ? fs::path("/proc/self/fd/" + std::to_string(photo->get())) : path;
    const DecodeStatus status =
        decoder.decode(opened, [&memory](std::int64_t pixels, std::size_t decode_bytes) {
            const std::size_t read_bytes = static_cast<std::size_t>(std::max<std::int64_t>(pixels, 0)) * kReadBytesPerPixel;
            memory = shared_decode_budget().reserve(decode_bytes + read_bytes);
        });
    if (!status.ok())
        return Error{status.error()};
    std::optional<PhotoSymbols> symbols = reader.read(decoder.image());
    if (!symbols)
        return Error{"the barcode decoder could not take the image"};
    return std::move(*symbols);
}

// Reads one photo within the memory budget that all threads share: its
// pixels are taken only once the budget has room for them, and given back
// with the buffers that a large photo grew.
PhotoScan scan_photo(PhotoDecoder& decoder, MultiPassReader& reader, const fs::path& path) {
    DecodeBudget::Reservation memory;
    PhotoScan scan = read_photo(decoder, reader, path, memory);
    decoder.trim();
    reader.trim(kKeptBufferBytes);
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
        [](std::size_t, const std::exception& e) { return PhotoScan(Error{e.what()}); });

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
            if (!scan)
                run.line("  [Barcode] Error reading " + jobs[i].name + ": " + scan.error());
            else
                whole[k] = report_symbols(jobs[i], scan->full_size, result, run);
            // A stop here leaves no manifest; what the run did before stays.
            run.item_done();
        }
        for (std::size_t k = 0; k < listing.photo_count; ++k)
            if (whole[k])
                report_symbols(jobs[listing.first_photo + k], scans[k]->added, result, run);
        results[d] = result.take();
    }
    return results;
}

} // namespace plotwell
