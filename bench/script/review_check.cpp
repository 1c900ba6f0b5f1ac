// What the review view does after each change, timed: site_review.json
// written with one more typed code, then the check-only run in the same
// process (the view's worker), until site_report.html holds the code. With
// the report's thumbnails kept from the view's first check, and, as the
// baseline measured in the same run, with every thumbnail made again (what
// plotwell-run --check-only does).
// Usage: bench_script_review_check SITE_FOLDER [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/site_context.h"
#include "script/check_only.h"
#include "script/photo_cache.h"
#include "script/report_photo_memo.h"
#include "script/site_review.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    using namespace plotwell;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SITE_FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path base = std::filesystem::absolute(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    SiteContext site;
    site.base_dir = base;
    site.config_path = base / "config.json";
    site.site_prefix = base.filename().string();
    PhotoCache cache(PhotoCache::default_folder());
    ReportPhotoMemo memo;

    const auto check = [&](ReportPhotoMemo* kept) {
        ScriptOptions options;
        options.cache = cache.usable() ? &cache : nullptr;
        options.report_photos = kept;
        return run_check_only(site, options);
    };
    const auto t_first = Clock::now();
    check(&memo); // the view's first check, when it opens
    const double first = std::chrono::duration<double>(Clock::now() - t_first).count();
    std::printf("view opened: first check %.3f s, %zu thumbnails kept\n", first, memo.size());

    SiteReview review;
    std::vector<double> kept_times, fresh_times;
    for (int r = 0; r < 2 * rounds; ++r) {
        const bool with_memo = r % 2 == 0;
        const std::string code = "SN-VIEW-" + std::to_string(r);
        review.add_typed("Open Office/ABC.01.E." + std::to_string(41 + r) + "A", code);
        const auto t0 = Clock::now();
        if (!write_site_review(base, review)) {
            std::fprintf(stderr, "site_review.json not written\n");
            return 1;
        }
        check(with_memo ? &memo : nullptr);
        const bool found = read_file(base / "site_report.html").find(code) != std::string::npos;
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!found) {
            std::fprintf(stderr, "%s is not in the report\n", code.c_str());
            return 1;
        }
        (with_memo ? kept_times : fresh_times).push_back(seconds);
        std::printf("change %d, thumbnails %s: in the report after %.3f s\n", r + 1,
                    with_memo ? "kept" : "made again", seconds);
    }
    std::sort(kept_times.begin(), kept_times.end());
    std::sort(fresh_times.begin(), fresh_times.end());
    const double kept = kept_times[kept_times.size() / 2];
    const double fresh = fresh_times[fresh_times.size() / 2];
    std::printf("\nmedian: thumbnails kept %.3f s (worst %.3f s, target < 1 s: %s); made again "
                "%.3f s; kept / made again = %.2f\n",
                kept, kept_times.back(), kept_times.back() < 1.0 ? "ok" : "MISSED", fresh,
                kept / fresh);
    return 0;
}
