// Runs the barcode phase over desk folders of bench photos and checks what
// it found against the truth file of bench_barcode_make_photos.
//
// Usage: bench_barcode_scan single|zbar|full TRUTH DESK_FOLDER... [--threads N] [--list]
//   single: each photo read once by ZBar at full size (the phase as first
//           written); zbar: the phase with ZBar's extra passes only (without
//           the matrix reader); full: the phase as the program runs it (ZBar's
//           extra passes and the matrix reader's passes).
// Prints one line: mode, true codes read, labels, false codes, seconds of the
// phase, peak memory in MB, CPU seconds of the process (what the phase costs
// when other work shares the machine); then one line per symbology of the truth file:
// "format NAME true labels". With --list, then one line per label missed and
// per false code.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "barcodes/barcode_reader.h"
#include "base/console.h"
#include "imaging/photo_decoder.h"
#include "script/barcode_scan.h"
#include "script/run_context.h"

using namespace plotwell;
namespace fs = std::filesystem;

namespace {

// The photo read once at full size, as the phase did before the extra passes.
PhotoScannerFactory single_pass_scanners() {
    return [] {
        auto decoder = std::make_shared<PhotoDecoder>();
        return [decoder](const fs::path& photo) {
            const DecodeStatus status = decoder->decode(photo);
            if (!status.ok())
                return PhotoScan(Error{status.error()});
            if (auto symbols = read_symbols(decoder->image()))
                return PhotoScan(PhotoSymbols{std::move(*symbols), {}, {}});
            return PhotoScan(Error{"the barcode decoder could not take the image"});
        };
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s single|zbar|full TRUTH DESK_FOLDER... [--threads N] [--list]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode != "single" && mode != "zbar" && mode != "full") {
        std::fprintf(stderr, "mode must be single, zbar or full\n");
        return 2;
    }
    unsigned threads = 2;
    bool list = false;
    std::vector<DeskRecord> desks;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::stoi(argv[++i]));
        else if (arg == "--list")
            list = true;
        else
            desks.push_back(
                {"Bench", fs::path(arg).filename().string(), arg, kPodDesk, "bench", {}});
    }

    // (file name, text) of every label, and its symbology.
    std::set<std::pair<std::string, std::string>> truth;
    std::map<std::pair<std::string, std::string>, std::string> kind_of;
    std::ifstream truth_file(argv[2]);
    for (std::string line; std::getline(truth_file, line);) {
        const auto a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        const std::pair<std::string, std::string> item{line.substr(0, a),
                                                       line.substr(b + 1, c - b - 1)};
        truth.insert(item);
        kind_of[item] = line.substr(a + 1, b - a - 1);
    }

    const PhotoScannerFactory scanners = mode == "single" ? single_pass_scanners()
                                         : mode == "zbar" ? zbar_photo_scanners(false)
                                                          : zbar_photo_scanners(true);
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = threads;
    RunContext run(options);
    const auto t0 = std::chrono::steady_clock::now();
    scan_desk_folders(desks, run, &scanners);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // "  [Barcode] Found: {text} in {file name}"
    const std::string found = "  [Barcode] Found: ";
    std::set<std::pair<std::string, std::string>> read, wrong;
    for (const std::string& line : lines.lines) {
        if (!line.starts_with(found))
            continue;
        const auto in = line.rfind(" in ");
        const std::pair<std::string, std::string> item{
            line.substr(in + 4), line.substr(found.size(), in - found.size())};
        (truth.contains(item) ? read : wrong).insert(item);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%s %zu %zu %zu %.3f %ld %.3f\n", mode.c_str(), read.size(), truth.size(),
                wrong.size(), seconds, usage.ru_maxrss / 1024, cpu);
    std::map<std::string, std::pair<int, int>> per_kind; // read, labels
    for (const auto& item : truth) {
        auto& [got, all] = per_kind[kind_of[item]];
        ++all;
        got += read.contains(item) ? 1 : 0;
    }
    for (const auto& [kind, counts] : per_kind)
        std::printf("format %s %d %d\n", kind.c_str(), counts.first, counts.second);
    if (list) {
        for (const auto& item : truth)
            if (!read.contains(item))
                std::printf("  missed %s %s\n", item.first.c_str(), item.second.c_str());
        for (const auto& item : wrong)
            std::printf("  false  %s %s\n", item.first.c_str(), item.second.c_str());
    }
    return 0;
}
