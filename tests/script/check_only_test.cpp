// The check-only run and site_review.json on real sites: what the check
// alone reads and leaves, the review's effects on a run's outputs, and a
// review file that does not parse.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "base/console.h"
#include "base/fs_ops.h"
#include "script/check_only.h"
#include "script/dry_run.h"
#include "script/photo_cache.h"
#include "script/site_review.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell::script_test {
namespace {

// One pod of four desks: P1A and P1B hold a code each (P1B's photo a copy
// of another with a second code), P1C a photo without code; P1D is not on
// disk.
void build_site(const TempSite& site) {
    Json config = Json::object();
    // The same pod at both ends makes a range of one pod, and with a size of 4 the plan holds
    // desks P1A to P1D.
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 4;
    site.write_config(config);
    const fs::path office = site / "Open Office";
    for (const char* folder : {"P1A", "P1B", "P1C"})
        fs::create_directories(office / folder);
    write_barcode_photo(office / "P1A" / "a.png", "A-1");
    write_barcode_photo(office / "P1B" / "b.png", "B-2");
    write_barcode_photo(office / "P1B" / "c.png", "9074932437075");
    // A plain white picture decodes without trouble but holds no code, so P1C counts as a desk
    // whose photo gave nothing, not as a photo that failed to read.
    QImage blank(200, 100, QImage::Format_RGB888);
    blank.fill(Qt::white);
    // ASSERT_TRUE needs a function that returns void. On failure it leaves build_site only, and
    // the calling test goes on.
    ASSERT_TRUE(write_photo(blank, office / "P1C" / "blank.jpg"));
}

// a.png, b.png, c.png and blank.jpg. Tests compare this with both photos_read and
// photos_from_cache, so a photo added to build_site has to be counted here too.
constexpr std::size_t kPhotos = 4;

// What one run or check gave, with the two output files held as text. The next call on the same
// site writes those files again, so two results can be compared only from copies taken in between.
struct Taken {
    RunOutcome outcome;
    std::vector<std::string> lines;
    std::string codes;
    std::string report;
};

// The report without its run time, which differs between two runs.
std::string report_bytes(const TempSite& site) {
    // The pattern stops at the next tag, so just the paragraph with the run time is cut and every
    // other byte still counts in a comparison.
    return std::regex_replace(read_bytes(site / "site_report.html"),
                              std::regex("<p class=\"meta\">Run [^<]*</p>"), "");
}

// Runs the check or the full run with the same options, so two results differ by mode, cache and
// site state alone. A null cache means that photos are read afresh. ScriptFailure is not caught
// here and reaches the test.
Taken take(const TempSite& site, PhotoCache* cache, bool check_only) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    // Several tests compare the printed lines as an exact list, so the work is kept on one thread.
    options.threads = 1;
    options.cache = cache;
    Taken taken;
    taken.outcome = check_only ? run_check_only(site_context_for(site.dir()), options)
                               : run_script_logic(site_context_for(site.dir()), options);
    taken.lines = lines.lines;
    // This is also reached after a run that ended for want of a config. site_report.html does not
    // exist then, so read_bytes has to cope with an absent file.
    taken.codes = read_bytes(site / "site_codes.csv");
    taken.report = report_bytes(site);
    return taken;
}

// One change of each sort, on three different desks. The number of codes stays at 3: A-1, B-2 and
// 9074932437075 from the photos, less the rejected one, plus the typed SN-20419-K. The function
// returns a value, so it uses EXPECT, which does not leave the function as ASSERT would.
SiteReview sample_review() {
    SiteReview review;
    EXPECT_TRUE(review.add_typed("Open Office/P1C", "SN-20419-K"));
    EXPECT_TRUE(review.set_no_label("Open Office/P1D", "desk has no asset label"));
    EXPECT_TRUE(review.reject("Open Office/P1B", "9074932437075"));
    return review;
}

TEST(CheckOnly, readsNoPhotoTheCacheHoldsAndMakesRenamesAndCopiesNothing) {
    TempSite site;
    build_site(site);
    test::TempDir cache_home;
    PhotoCache cache(cache_home.path());
    // The full run comes first to fill the cache and to bring folders, names and copies to their
    // final state. Without it the check below would have photos to read.
    const Taken run = take(site, &cache, false);
    ASSERT_EQ(run.outcome.photos_read, kPhotos);
    fs::remove(site / "Open Office" / "P1D"); // planned, not on disk
    ASSERT_TRUE(write_site_review(site.dir(), sample_review()).ok());
    // Taken after the folder is removed and the review is written, so both are part of the
    // expected state. The list holds paths, not contents, which is why the manifest's bytes are
    // kept separately.
    const std::vector<std::string> before = tree(site.dir());
    const std::string manifest = read_bytes(site / "room_manifest.csv");

    const Taken checked = take(site, &cache, true);
    EXPECT_TRUE(checked.outcome.ran);
    EXPECT_TRUE(checked.outcome.complete());
    EXPECT_EQ(checked.outcome.photos_read, 0u);
    EXPECT_EQ(checked.outcome.photos_from_cache, kPhotos);
    EXPECT_EQ(tree(site.dir()), before) << "no folder made, nothing renamed or copied";
    EXPECT_FALSE(fs::exists(site / "Open Office" / "P1D"));
    EXPECT_EQ(read_bytes(site / "room_manifest.csv"), manifest);
    // P1A and P1B are read, P1C is typed and P1D is marked as having no label: 2 + 1 + 1 = 4 desks
    // documented. With each desk accounted for, there are no findings left.
    EXPECT_EQ(checked.lines,
              (std::vector<std::string>{
                  "Site check: 4 of 4 desks documented (2 read, 1 typed, 1 without label), 3 "
                  "codes, 0 findings. Report: " +
                  (site / "site_report.html").string()}));
    ASSERT_TRUE(checked.outcome.check.checked);
    EXPECT_EQ(checked.outcome.check.folders.size(), 4u);

    // A run after it gives the same check and outputs.
    const Taken rerun = take(site, &cache, false);
    EXPECT_EQ(rerun.codes, checked.codes);
    EXPECT_EQ(rerun.report, checked.report);
    // A full run prints lines for its other phases as well, so only the closing summary can match
    // that of the check.
    EXPECT_EQ(rerun.lines.back(), checked.lines.back());
    EXPECT_EQ(read_bytes(site / "room_manifest.csv"), manifest);
}

// Starts with an empty cache and no earlier run. The first check has to read all four photos and
// store them, and the second then reads none.
TEST(CheckOnly, photosTheCacheDoesNotHoldAreReadAndKept) {
    TempSite site;
    build_site(site);
    test::TempDir cache_home;
    PhotoCache cache(cache_home.path());
    const Taken first = take(site, &cache, true);
    EXPECT_EQ(first.outcome.photos_read, kPhotos);
    const Taken second = take(site, &cache, true);
    EXPECT_EQ(second.outcome.photos_read, 0u);
    EXPECT_EQ(second.codes, first.codes);
    // Photos not yet named as a run names them: they are listed as they are.
    EXPECT_NE(first.codes.find(",A-1,CODE-128,a.png\r\n"), std::string::npos) << first.codes;
    // The manifest and "All Photos" come from a full run, and a check on a fresh site must not
    // create them.
    EXPECT_FALSE(fs::exists(site / "room_manifest.csv"));
    EXPECT_FALSE(fs::exists(site / "All Photos"));
}

TEST(CheckOnly, photoNotYetInAllPhotosIsStillAFinding) {
    TempSite site;
    build_site(site);
    take(site, nullptr, false);
    // A photo added after the run is not in "All Photos" until the next run.
    write_barcode_photo(site / "Open Office" / "P1C" / "late.png", "L-9");
    const Taken checked = take(site, nullptr, true);
    std::vector<std::string> kinds;
    for (const Finding& f : checked.outcome.check.result.findings)
        kinds.emplace_back(finding_kind_name(f.kind));
    // The first finding is for late.png, the second for P1D, whose folder holds no photo. P1C
    // gives none for its blank photo, because late.png now supplies the desk with code L-9.
    EXPECT_EQ(kinds, (std::vector<std::string>{"photo-not-in-all-photos", "desk-without-photo"}));
}

TEST(CheckOnly, missingConfigEndsItAfterItsLineAndABusySiteIsRefused) {
    TempSite site;
    const Taken missing = take(site, nullptr, true);
    // A missing config is reported through the outcome and one line, without an exception, unlike
    // the busy site further down.
    EXPECT_FALSE(missing.outcome.ran);
    EXPECT_EQ(missing.lines, (std::vector<std::string>{"Error: " + (site / "config.json").string() +
                                                       " not found."}));
    build_site(site);
    // The lock is held until the test ends, so the check meets a locked site even within the same
    // process. The missing report shows that it gave up before writing.
    FolderLock lock;
    ASSERT_EQ(lock.acquire(site.dir()), FolderLock::State::Locked);
    EXPECT_THROW(take(site, nullptr, true), ScriptFailure);
    EXPECT_FALSE(fs::exists(site / "site_report.html"));
}

TEST(ReviewInRun, manifestStaysWhatThePhotosGiveWhateverTheReview) {
    TempSite site;
    build_site(site);
    const Taken plain = take(site, nullptr, false);
    const std::string manifest = read_bytes(site / "room_manifest.csv");
    // P1A and P1B are documented, with 3 codes between them. The 2 findings are P1C without a code
    // and P1D without a photo. Searching with rfind from position 0 tests the start of the line,
    // as the report's path follows.
    EXPECT_EQ(
        plain.lines.back().rfind("Site check: 2 of 4 desks documented, 3 codes, 2 findings.", 0),
        0u)
        << plain.lines.back();

    ASSERT_TRUE(write_site_review(site.dir(), sample_review()).ok());
    const Taken reviewed = take(site, nullptr, false);
    EXPECT_EQ(read_bytes(site / "room_manifest.csv"), manifest);
    EXPECT_NE(manifest.find("9074932437075"), std::string::npos) << "struck, yet in the manifest";
    EXPECT_EQ(manifest.find("SN-20419-K"), std::string::npos);
    // A typed code has TYPED where a read one has its barcode type, and the last column stays
    // empty because no photo stands behind it.
    EXPECT_NE(reviewed.codes.find("Office,Open Office/P1C,desk,P1C,SN-20419-K,TYPED,\r\n"),
              std::string::npos)
        << reviewed.codes;
    EXPECT_EQ(reviewed.codes.find("9074932437075"), std::string::npos);
    EXPECT_NE(reviewed.report.find("No label: desk has no asset label"), std::string::npos);
    EXPECT_EQ(reviewed.outcome.check.result.desks_no_label, 1u);
}

// One review file that must be refused: what names the test case, text is written to disk as it
// is, and reason_part must occur in the finding's reason.
struct UnreadableReview {
    std::string what;
    std::string text;
    std::string reason_part;
};

class ReviewNotRead : public testing::TestWithParam<UnreadableReview> {};

TEST_P(ReviewNotRead, givesOneWarningAndIsNeverWrittenOver) {
    const UnreadableReview& c = GetParam();
    // Each mode gets a site of its own, so the second pass can't pick up outputs left by the
    // first.
    for (const bool check_only : {false, true}) {
        SCOPED_TRACE(check_only ? "check only" : "run");
        TempSite site;
        build_site(site);
        // Written as raw bytes, since write_site_review could not produce a broken file.
        write_bytes(site / kSiteReviewFile, c.text);
        const Taken taken = take(site, nullptr, check_only);
        EXPECT_EQ(read_bytes(site / kSiteReviewFile), c.text);
        EXPECT_EQ(
            lines_starting(taken.lines, "Warning: site_review.json could not be read (").size(), 1u)
            << joined(taken.lines);
        EXPECT_TRUE(taken.outcome.complete()) << "a finding, not a failed item";
        const std::vector<Finding>& findings = taken.outcome.check.result.findings;
        // Kind and reason must match in the same finding, and exactly one may do so.
        EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                                [&](const Finding& f) {
                                    return f.kind == FindingKind::ReviewUnreadable &&
                                           f.reason.find(c.reason_part) != std::string::npos;
                                }),
                  1);
        EXPECT_EQ(taken.outcome.check.result.desks_typed, 0u);
        EXPECT_FALSE(taken.report.empty()) << "the report is written all the same";
    }
}

// 200,000 levels in 400 KB: copied level by level it would overflow the stack.
std::string deep_review() {
    constexpr std::size_t kLevels = 200000;
    // The brackets balance, so this is well-formed JSON and depth is the one ground for refusing
    // it.
    return "{\"version\": 1, \"folders\": {}, \"deep\": " + std::string(kLevels, '[') +
           std::string(kLevels, ']') + "}";
}

INSTANTIATE_TEST_SUITE_P(
    ReviewInRun, ReviewNotRead,
    testing::Values(
        UnreadableReview{"text that does not parse",
                         "{\"version\": 1, \"folders\": {\"Open Office/P1C\": {\"typed\": [",
                         "parse error"},
        UnreadableReview{"nested 200000 levels deep", deep_review(), "nesting depth"}),
    [](const auto& info) { return test::case_name(info.param.what); });

// Dry run output is checked through the outcome, not through take, which reads files that a dry
// run doesn't write. The review's own bytes are compared because the tree would not show a rewrite
// in place.
TEST(ReviewInRun, dryRunUsesTheReviewAndWritesNothing) {
    TempSite site;
    build_site(site);
    ASSERT_TRUE(write_site_review(site.dir(), sample_review()).ok());
    const std::string review = read_bytes(site / kSiteReviewFile);
    const std::vector<std::string> before = tree(site.dir());
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = 1;
    const RunOutcome outcome = run_dry(site_context_for(site.dir()), options);
    EXPECT_EQ(outcome.check.result.desks_typed, 1u);
    EXPECT_EQ(outcome.check.result.desks_no_label, 1u);
    EXPECT_EQ(tree(site.dir()), before);
    EXPECT_EQ(read_bytes(site / kSiteReviewFile), review);
}

TEST(CheckOnly, deskPhotoThatCannotBeReadIsAFailedItemAsInARun) {
    TempSite site;
    build_site(site);
    // The name says photo but the content is no image. That counts as a failed item and makes
    // complete() false, whereas an unreadable review is just a finding.
    write_bytes(site / "Open Office" / "P1C" / "z.jpg", "not a photo");
    const Taken checked = take(site, nullptr, true);
    EXPECT_EQ(checked.outcome.failed_items, 1u);
    EXPECT_FALSE(checked.outcome.complete());
    EXPECT_EQ(
        lines_starting(checked.lines, "  [Barcode] Error reading z.jpg: "),
        (std::vector<std::string>{"  [Barcode] Error reading z.jpg: Unsupported image format"}));
    const Taken run = take(site, nullptr, false);
    EXPECT_EQ(run.outcome.failed_items, checked.outcome.failed_items);
}

} // namespace
} // namespace plotwell::script_test
