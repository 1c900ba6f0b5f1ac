// A reader process that ends while it reads a photo costs that photo only:
// the run goes on, names it, counts it failed, the check finds it, and the
// next run reads it again (its reading was not kept).

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "barcodes/reader_pool.h"
#include "base/console.h"
#include "script/check_only.h"
#include "script/photo_cache.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell::script_test {
namespace {

// Three desks of one pod, a code each; b.png is the photo the reader stops on.
void build_site(const TempSite& site) {
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    // A size of three gives the desks P1A, P1B and P1C, matching the folders made below.
    config["office"]["max_pod_desk_size"] = 3;
    site.write_config(config);
    const fs::path office = site / "Open Office";
    // The first element names its type, which lets the others be written as plain braces.
    for (const auto& [folder, code] : {std::pair{"P1A", "A-1"}, {"P1B", "B-2"}, {"P1C", "C-3"}}) {
        fs::create_directories(office / folder);
        // Adding 32 turns an ASCII capital into its small letter: for "P1B", 'B' is 66 and 98 is
        // 'b', so the file is "b.png".
        write_barcode_photo(office / folder / (std::string(1, folder[2] + 32) + ".png"), code);
    }
}

// The reader either aborts by itself or is killed by a signal from the test.
enum class How { AbortInReader, SegvFromOutside };
enum class Kind { Run, CheckOnly };

struct StopCase {
    const char* name;
    How how;
    Kind kind;
    const char* reason;
};

class ReaderStopInRun : public ::testing::TestWithParam<StopCase> {};

struct Outcome {
    RunOutcome outcome;
    std::vector<std::string> lines;
};

// The caller owns the cache, so two runs given the same one share its readings.
Outcome run_site(const TempSite& site, PhotoCache& cache, Kind kind) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = 2;
    options.cache = &cache;
    Outcome out;
    // Both entry points return the same type, so one set of checks serves both kinds of run.
    out.outcome = kind == Kind::Run ? run_script_logic(site_context_for(site.dir()), options)
                                    : run_check_only(site_context_for(site.dir()), options);
    out.lines = std::move(lines.lines);
    return out;
}

TEST_P(ReaderStopInRun, costsThatPhotoOnlyAndTheNextRunReadsIt) {
    const StopCase& c = GetParam();
    TempSite site;
    build_site(site);
    test::TempDir cache_folder;
    PhotoCache cache(cache_folder.path());
    // The hooks compare whole paths, so this has to be the photo's path as it is before the run.
    const fs::path marked = site / "Open Office/P1B/b.png";
    Outcome first;
    {
        // The hooks hold references to `c` and `marked`, so they must be taken out again before
        // those go out of scope.
        set_reader_test_hooks(
            ReaderTestHooks{.abort_on =
                                [&](const fs::path& photo) {
                                    return c.how == How::AbortInReader && photo == marked;
                                },
                            .handed =
                                [&](int pid, const fs::path& photo) {
                                    // Called with the process id of the reader that was given the
                                    // photo, so the signal hits that process and no other.
                                    if (c.how == How::SegvFromOutside && photo == marked)
                                        ::kill(pid, SIGSEGV);
                                }});
        first = run_site(site, cache, c.kind);
        // Without this the second run would stop on the same photo again.
        set_reader_test_hooks({});
    }
    const std::string line = "Could not read " + marked.string() + ": " + c.reason;
    // Exactly one line: the failure is neither passed over in silence nor reported twice.
    EXPECT_EQ(std::count(first.lines.begin(), first.lines.end(), line), 1) << joined(first.lines);
    EXPECT_EQ(first.outcome.failed_items, 1u);
    const auto& findings = first.outcome.check.result.findings;
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                            [&](const Finding& f) {
                                // The finding has to give the same reason as the printed line.
                                return f.kind == FindingKind::UnreadablePhoto &&
                                       f.folder == "Open Office/P1B" && f.reason == c.reason;
                            }),
              1);
    // Gathers the texts in the order of the check's folders, so a missing desk shows as a gap
    // between its neighbours.
    const auto codes = [](const Outcome& run) {
        std::vector<std::string> texts;
        for (const CheckFolder& folder : run.outcome.check.folders)
            for (const CheckCode& code : folder.codes)
                texts.push_back(code.text);
        return texts;
    };
    EXPECT_EQ(codes(first), (std::vector<std::string>{"A-1", "C-3"}));

    const Outcome rerun = run_site(site, cache, c.kind);
    EXPECT_EQ(rerun.outcome.failed_items, 0u) << joined(rerun.lines);
    // Only "b.png" is read again; the other two photos come from the cache, 1 + 2 = 3. If the
    // failure had been kept there, no photo would be read and B-2 would still be missing.
    EXPECT_EQ(rerun.outcome.photos_read, 1u);
    EXPECT_EQ(rerun.outcome.photos_from_cache, 2u);
    EXPECT_EQ(codes(rerun), (std::vector<std::string>{"A-1", "B-2", "C-3"}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReaderStopInRun,
    ::testing::Values(StopCase{"abort in a run", How::AbortInReader, Kind::Run,
                               "the reader stopped (SIGABRT)"},
                      StopCase{"fault from outside in a run", How::SegvFromOutside, Kind::Run,
                               "the reader stopped (SIGSEGV)"},
                      StopCase{"abort in a check only run", How::AbortInReader, Kind::CheckOnly,
                               "the reader stopped (SIGABRT)"}),
    [](const auto& info) { return test::case_name(info.param.name); });

} // namespace
} // namespace plotwell::script_test
