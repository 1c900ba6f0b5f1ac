// Runs the barcode phase over desk folders of bench photos and checks what
// it found against the truth file of bench_barcode_make_photos.
//
// Usage: bench_barcode_scan single|full TRUTH DESK_FOLDER... [--threads N] [--list]
//   single: each photo read once by ZBar at full size (the phase as first
//           written); full: the phase as the program runs it (extra passes).
// Prints one line: mode, true codes read, labels, false codes, seconds of the
// phase, peak memory in MB. With --list, then one line per label missed and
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

#include "base/console.h"
#include "photos/barcode_reader.h"
#include "script/barcode_scan.h"
#include "photos/photo_decoder.h"
#include "script/run_context.h"

using namespace plotwell;
namespace fs = std::filesystem;

namespace {

// The photo read once at full size, as the phase did before the extra passes.
PhotoScannerFactory single_pass_scanners() {
    return [] {
        auto decoder = std::make_shared<PhotoDecoder>();
        return [decoder](const fs::path& photo) {
            PhotoScan scan;
            const DecodeStatus status = decoder->decode(photo);
            if (!status.ok) {
                scan.error = status.error;
                return scan;
            }
            scan.symbols = read_barcodes(decoder->image());
            if (!scan.symbols)
                scan.error = "the barcode decoder could not take the image";
            return scan;
        };
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s single|full TRUTH DESK_FOLDER... [--threads N] [--list]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode != "single" && mode != "full") {
        std::fprintf(stderr, "mode must be single or full\n");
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
            desks.push_back({"Bench", fs::path(arg).filename().string(), arg, POD_DESK, "bench", {}});
    }

    // (file name, text) of every label.
    std::set<std::pair<std::string, std::string>> truth;
    std::ifstream truth_file(argv[2]);
    for (std::string line; std::getline(truth_file, line);) {
        const auto a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        truth.insert({line.substr(0, a), line.substr(b + 1, c - b - 1)});
    }

    const PhotoScannerFactory scanners =
        mode == "single" ? single_pass_scanners() : zbar_photo_scanners();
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
    std::printf("%s %zu %zu %zu %.3f %ld\n", mode.c_str(), read.size(), truth.size(), wrong.size(),
                seconds, usage.ru_maxrss / 1024);
    if (list) {
        for (const auto& item : truth)
            if (!read.contains(item))
                std::printf("  missed %s %s\n", item.first.c_str(), item.second.c_str());
        for (const auto& item : wrong)
            std::printf("  false  %s %s\n", item.first.c_str(), item.second.c_str());
    }
    return 0;
}
