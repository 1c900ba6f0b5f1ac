// The Inbox: photos sorted into the folders their location labels name, in
// the order they were shot.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <libexif/exif-data.h>
#include <sys/stat.h>

#include "base/console.h"
#include "script/check_only.h"
#include "script/dry_run.h"
#include "script/location_code.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// Gives the JPEG at `path` an EXIF capture time ("2026:12:01 10:00:00").
void stamp_capture_time(const fs::path& path, const std::string& exif_time) {
    write_bytes(path, with_exif_text(read_bytes(path), EXIF_TAG_DATE_TIME_ORIGINAL, exif_time));
}

// Sets the file's modification time to the local time "2026-12-01 hh:mm".
void set_local_mtime(const fs::path& path, int hour, int minute) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 1;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// One photo of the Inbox: its name, when it was shot (EXIF for a JPEG,
// the file's time for a PNG), and what it shows: a location label of a
// folder (`label`), or an asset code.
struct Shot {
    std::string name;
    std::string time; // "10:02"
    std::string label{};
    std::string code{};
};

// Open Office with pod desks P1A..P1D, and the Inbox holding `shots`.
void build_site(const TempSite& site, const std::vector<Shot>& shots) {
    Json config = Json::object();
    config["open_office"] = pod_section("Open Office", "P1", "P1");
    config["open_office"]["max_pod_desk_size"] = 4;
    site.write_config(config);
    fs::create_directories(site / "Inbox");
    for (const Shot& shot : shots) {
        const fs::path path = site / "Inbox" / shot.name;
        if (!shot.label.empty())
            write_location_photo(path, shot.label);
        else
            write_barcode_photo(path, shot.code);
        const int hour = std::stoi(shot.time.substr(0, 2));
        const int minute = std::stoi(shot.time.substr(3, 2));
        if (path.extension() == ".jpg")
            stamp_capture_time(path, "2026:12:01 " + shot.time + ":00");
        // A file time that would put the photo first if it were used.
        set_local_mtime(path, path.extension() == ".jpg" ? 0 : hour, minute);
    }
}

struct SortRun {
    RunOutcome outcome;
    std::vector<std::string> lines;
};

SortRun run_site(const TempSite& site, bool dry = false) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    SortRun run;
    run.outcome = dry ? run_dry(site_context_for(site.dir()), options)
                      : run_script_logic(site_context_for(site.dir()), options);
    run.lines = lines.lines;
    return run;
}

std::vector<std::string> inbox_findings(const RunOutcome& outcome) {
    std::vector<std::string> out;
    for (const Finding& f : outcome.check.result.findings)
        if (f.kind == FindingKind::PhotoInInbox)
            out.push_back(finding_text(f));
    return out;
}

TEST(InboxSort, photosGoToTheFolderOfTheLastLabelShotBeforeThem) {
    TempSite site;
    // Names run against the times; c and d share a time, so the name decides.
    build_site(site, {
                         {"z.jpg", "10:00", "Open Office/P1A"},
                         {"y.jpg", "10:01", {}, "SN-1"},
                         {"d.jpg", "10:02", {}, "SN-2"},
                         {"c.jpg", "10:02", "Open Office/P1B"},
                         {"x.png", "10:03", {}, "SN-3"}, // no EXIF: its file time
                         {"w.jpg", "10:04", "Open Office/P1C"},
                         {"v.jpg", "10:05", "Open Office/P1D"}, // P1C stays empty
                         {"u.jpg", "10:06", {}, "SN-4"},
                     });
    const SortRun run = run_site(site);
    const std::string manifest = read_bytes(site / "room_manifest.csv");
    for (const char* row :
         {"Open Office,P1A,Pod Desk,SN-1,\r\n", "Open Office,P1B,Pod Desk,SN-2,SN-3\r\n",
          "Open Office,P1C,Pod Desk,,\r\n", "Open Office,P1D,Pod Desk,SN-4,\r\n"})
        EXPECT_NE(manifest.find(row), std::string::npos) << row << manifest;
    // Each photo, its label photo included, is now named in its folder.
    EXPECT_EQ(tree(site / "Open Office" / "P1B"),
              (std::vector<std::string>{"ABC - Open Office - P1B - 1.jpg",
                                        "ABC - Open Office - P1B - 2.jpg",
                                        "ABC - Open Office - P1B - 3.png"}));
    EXPECT_EQ(tree(site / "Inbox"), std::vector<std::string>{});
    EXPECT_EQ(lines_starting(run.lines, "[Inbox] 8 photos sorted").size(), 1u) << joined(run.lines);
    EXPECT_EQ(lines_starting(run.lines, "  [Inbox] Moved c.jpg -> Open Office/P1B/c.jpg").size(),
              1u);
    // Read once, in the Inbox: the barcode phase takes what they gave.
    EXPECT_EQ(run.outcome.photos_read, 8u);
    EXPECT_TRUE(inbox_findings(run.outcome).empty());
    ASSERT_EQ(run.outcome.check.result.findings.size(), 1u);
    EXPECT_EQ(finding_text(run.outcome.check.result.findings[0]),
              "Desk without code: Open Office/P1C");
}

// a.jpg comes before any label; the label of P9Z names no folder of the
// plan, so it and the photo after it stay too.
const std::vector<Shot> kLeftBehind = {
    {"a.jpg", "09:00", {}, "SN-0"}, {"b.jpg", "09:01", "Open Office/P1A"},
    {"c.jpg", "09:02", {}, "SN-1"}, {"d.jpg", "09:03", "Open Office/P9Z"},
    {"e.jpg", "09:04", {}, "SN-9"},
};

TEST(InboxSort, photosBeforeAnyLabelOrAfterAnUnknownOneStayWithAFinding) {
    TempSite site;
    build_site(site, kLeftBehind);
    const SortRun run = run_site(site);
    EXPECT_EQ(tree(site / "Inbox"), (std::vector<std::string>{"a.jpg", "d.jpg", "e.jpg"}));
    EXPECT_EQ(
        inbox_findings(run.outcome),
        (std::vector<std::string>{"Photo in the Inbox with no location before it: Inbox/a.jpg",
                                  "Photo in the Inbox with no location before it: Inbox/d.jpg",
                                  "Photo in the Inbox with no location before it: Inbox/e.jpg"}));
    const std::string manifest = read_bytes(site / "room_manifest.csv");
    EXPECT_NE(manifest.find("Open Office,P1A,Pod Desk,SN-1\r\n"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("SN-0"), std::string::npos);
    EXPECT_EQ(manifest.find("SN-9"), std::string::npos);
    EXPECT_EQ(lines_starting(run.lines,
                             "[Inbox] 2 photos sorted into their folders, 3 left in the Inbox.")
                  .size(),
              1u)
        << joined(run.lines);
    EXPECT_EQ(run.outcome.failed_items, 0u);

    // The check alone still names them, and moves nothing.
    ScriptOptions quiet;
    quiet.out = nullptr;
    const RunOutcome check = run_check_only(site_context_for(site.dir()), quiet);
    EXPECT_EQ(inbox_findings(check).size(), 3u);
}

TEST(InboxSort, dryRunListsTheMovesAndMakesNone) {
    TempSite site;
    build_site(site, kLeftBehind);
    const std::vector<std::string> before = tree(site.dir());
    const SortRun run = run_site(site, true);
    EXPECT_EQ(tree(site.dir()), before);
    EXPECT_EQ(lines_starting(run.lines, "  [Inbox] Moved b.jpg -> Open Office/P1A/b.jpg").size(),
              1u)
        << joined(run.lines);
    EXPECT_EQ(lines_starting(run.lines, "[Inbox] 2 photos sorted").size(), 1u);
    EXPECT_EQ(inbox_findings(run.outcome).size(), 3u);
}

TEST(InboxSort, aNameTakenInTheFolderIsNeverReplaced) {
    TempSite site;
    build_site(site, {{"b.jpg", "09:01", "Open Office/P1A"}, {"c.jpg", "09:02", {}, "SN-1"}});
    fs::create_directories(site / "Open Office/P1A");
    write_barcode_photo(site / "Open Office/P1A/c.jpg", "SN-OLD");
    const SortRun run = run_site(site);
    EXPECT_EQ(
        lines_starting(run.lines, "  [Inbox] Moved c.jpg -> Open Office/P1A/c (2).jpg").size(), 1u)
        << joined(run.lines);
    EXPECT_EQ(tree(site / "Open Office/P1A").size(), 3u);
    const std::string manifest = read_bytes(site / "room_manifest.csv");
    EXPECT_NE(manifest.find("SN-OLD"), std::string::npos);
    EXPECT_NE(manifest.find("SN-1"), std::string::npos);
}

} // namespace
} // namespace plotwell::script_test
