// Reads the cause folders of bench_barcode_make_cause_photos with one pass
// table and checks what would be written against the expected texts.
//
// Usage: bench_barcode_cause_scan first|new ROOT [--threads N] [--only CAUSE]...
//          [--small-side N] [--small-photo-side N] [--no-straighten] [--no-whiten]
//          [--no-large-retries] [--no-skip-read-candidates]
//   first: the first pass table (zxing-cpp for the matrix formats without QR
//          Code, no down-scaling, no linear reader, no cross-check, no
//          small-image reads); new: the pass table the program runs.
// Prints, per cause folder: "cause NAME photos seconds" (CPU time, user and
// system, of all threads); per cause and format: "recall CAUSE FORMAT read
// labels"; per cause and level of its sweep: "level CAUSE LEVEL read
// labels"; per label read: "read CAUSE PHOTO FORMAT"; per false text: "false
// CAUSE PHOTO TEXT"; per photo whose readings of a label disagree (none of
// their texts written): "disagree CAUSE PHOTO TEXT|TEXT..."; then "total read
// labels false photos peak_mb".
// run_cause_bench.sh builds this same file against main's libraries too, an
// older tree that may lack some of what this file uses:
// - the reader options of the sweep (the --small-* sides, --no-straighten,
//   --no-whiten, --no-large-retries) are compiled in only where
//   CAUSE_BENCH_READER_OPTIONS is defined (this tree's CMakeLists.txt), each
//   only where the tree's ReaderOptions has it;
// - CAUSE_BENCH_NO_READER_OPTIONS (set by run_cause_bench.sh when the tree's
//   barcode_passes.h has no ReaderOptions): no options, no
//   first_scan_passes(); both modes read with the tree's extra_scan_passes();
// - overruled full-size texts are left out only where PhotoSymbols has them.
// The output is the same on both sides.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "barcodes/barcode_passes.h"
#include "imaging/photo_decoder.h"

using namespace plotwell;
namespace fs = std::filesystem;

namespace {

struct Expected {
    std::string format, text;
    bool must = true;
    int level = 0;
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The texts a caller writes: the full-size pass's less the overruled ones
// (in a tree whose PhotoSymbols has them), then the added ones.
template <class Symbols> std::vector<std::string> written(const Symbols& s) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < s.full_size.size(); ++i) {
        if constexpr (requires { s.overruled; })
            if (std::find(s.overruled.begin(), s.overruled.end(), i) != s.overruled.end())
                continue;
        texts.push_back(s.full_size[i].data);
    }
    for (const FoundSymbol& f : s.added)
        texts.push_back(f.data);
    return texts;
}

// Sets one option of the sweep from its command-line flag, where the tree's
// ReaderOptions has it (older ones lack some); other arguments are left.
template <class Settings>
void set_reader_option(Settings& options, const std::string& flag, const char* value) {
    if constexpr (requires { options.straighten; })
        if (flag == "--no-straighten")
            options.straighten = false;
    if constexpr (requires { options.whiten; })
        if (flag == "--no-whiten")
            options.whiten = false;
    if constexpr (requires { options.large_retries; })
        if (flag == "--no-large-retries")
            options.large_retries = false;
    if constexpr (requires { options.skip_read_candidates; })
        if (flag == "--no-skip-read-candidates")
            options.skip_read_candidates = false;
    if constexpr (requires { options.small_side; })
        if (value != nullptr && flag == "--small-side")
            options.small_side = std::atoi(value);
    if constexpr (requires { options.small_photo_side; })
        if (value != nullptr && flag == "--small-photo-side")
            options.small_photo_side = std::atoi(value);
}

#ifdef CAUSE_BENCH_NO_READER_OPTIONS
// A tree from before ReaderOptions and first_scan_passes(): its own table is
// the first one, and both modes read with it.
struct Options {};
MultiPassReader make_reader(const std::string& /*mode*/, const Options& /*options*/) {
    return MultiPassReader(extra_scan_passes(true));
}
#else
using Options = ReaderOptions;
// The reader of a mode: the first pass table without the cross-check and the
// small-image reads, or the table the program runs.
MultiPassReader make_reader(const std::string& mode, const Options& options) {
    if (mode == "first")
        return MultiPassReader(first_scan_passes(), {false, false});
    return MultiPassReader(extra_scan_passes(true), options);
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s first|new ROOT [--threads N]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode != "first" && mode != "new") {
        std::fprintf(stderr, "mode must be first or new\n");
        return 2;
    }
    const fs::path root = argv[2];
    unsigned threads = 2;
    std::set<std::string> only;
    Options options;
    for (int i = 3; i < argc; ++i) {
#ifdef CAUSE_BENCH_READER_OPTIONS
        set_reader_option(options, argv[i], i + 1 < argc ? argv[i + 1] : nullptr);
#endif
        if (i + 1 >= argc)
            break;
        if (std::string(argv[i]) == "--threads")
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
        else if (std::string(argv[i]) == "--only")
            only.insert(argv[i + 1]);
    }

    std::vector<fs::path> causes;
    for (const auto& entry : fs::directory_iterator(root))
        if (fs::exists(entry.path() / "expected.txt") &&
            (only.empty() || only.contains(entry.path().filename().string())))
            causes.push_back(entry.path());
    std::sort(causes.begin(), causes.end());

    int total_read = 0, total_labels = 0, total_false = 0, total_photos = 0;
    for (const fs::path& cause : causes) {
        std::map<std::string, std::vector<Expected>> photos;
        std::ifstream file(cause / "expected.txt");
        for (std::string line; std::getline(file, line);) {
            std::vector<std::string> f;
            for (std::size_t a = 0;;) {
                const std::size_t b = line.find('\t', a);
                f.push_back(line.substr(a, b - a));
                if (b == std::string::npos)
                    break;
                a = b + 1;
            }
            if (f.size() < 4)
                continue;
            auto& list = photos[f[0]];
            if (f[1] != "-")
                list.push_back({f[1], f[2], f[3] == "must", f.size() > 4 ? std::stoi(f[4]) : 0});
        }
        std::vector<std::string> names;
        for (const auto& [name, labels] : photos)
            names.push_back(name);
        std::vector<std::vector<std::string>> results(names.size());
        std::vector<std::string> disagreeing(names.size());
        std::atomic<std::size_t> next{0};
        const double t0 = cpu_seconds();
        auto work = [&] {
            PhotoDecoder decoder;
            MultiPassReader reader = make_reader(mode, options);
            for (std::size_t i; (i = next++) < names.size();) {
                if (!decoder.decode(cause / (names[i] + ".jpg")).ok())
                    continue;
                if (auto symbols = reader.read(decoder.image())) {
                    results[i] = written(*symbols);
                    if constexpr (requires { symbols->disagreements; })
                        for (const std::vector<std::string>& texts : symbols->disagreements)
                            for (const std::string& text : texts)
                                disagreeing[i] += (disagreeing[i].empty() ? "" : "|") + text;
                }
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back(work);
        for (std::thread& t : pool)
            t.join();
        const double seconds = cpu_seconds() - t0;
        const std::string cause_name = cause.filename().string();
        std::printf("cause %s %zu %.3f\n", cause_name.c_str(), names.size(), seconds);

        std::map<std::string, std::pair<int, int>> per_format;
        std::map<int, std::pair<int, int>> per_level;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!disagreeing[i].empty())
                std::printf("disagree %s %s %s\n", cause_name.c_str(), names[i].c_str(),
                            disagreeing[i].c_str());
            const std::vector<Expected>& labels = photos[names[i]];
            const std::set<std::string> got(results[i].begin(), results[i].end());
            for (const Expected& e : labels) {
                if (!e.must)
                    continue;
                auto& [read, all] = per_format[e.format];
                ++all;
                read += got.contains(e.text) ? 1 : 0;
                if (e.level > 0) {
                    auto& [level_read, level_all] = per_level[e.level];
                    ++level_all;
                    level_read += got.contains(e.text) ? 1 : 0;
                }
                if (got.contains(e.text))
                    std::printf("read %s %s %s\n", cause_name.c_str(), names[i].c_str(),
                                e.format.c_str());
            }
            for (const std::string& text : got)
                if (std::none_of(labels.begin(), labels.end(),
                                 [&](const Expected& e) { return e.text == text; })) {
                    std::printf("false %s %s %s\n", cause_name.c_str(), names[i].c_str(),
                                text.c_str());
                    ++total_false;
                }
        }
        for (const auto& [format, counts] : per_format) {
            std::printf("recall %s %s %d %d\n", cause_name.c_str(), format.c_str(), counts.first,
                        counts.second);
            total_read += counts.first;
            total_labels += counts.second;
        }
        for (const auto& [level, counts] : per_level)
            std::printf("level %s %d %d %d\n", cause_name.c_str(), level, counts.first,
                        counts.second);
        total_photos += static_cast<int>(names.size());
        std::fflush(stdout);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("total %d %d %d %d %ld\n", total_read, total_labels, total_false, total_photos,
                usage.ru_maxrss / 1024);
    return 0;
}
