// Location labels name a folder; they are never an asset code of it.

#include <gtest/gtest.h>

#include <string>

#include "base/console.h"
#include "script/location_code.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// The three refused texts each break a different rule: nothing follows the prefix, the prefix is
// not at the start, or its letters are in the wrong case. A refused text gives nullopt, not an
// empty folder, so a caller can tell an ordinary code from a label. The P1A pair shows that the
// two functions undo each other.
TEST(LocationCode, namesTheFolderAfterThePrefixAndNothingElse) {
    EXPECT_EQ(location_code("Open Office/P1A"), "plotwell:loc/Open Office/P1A");
    EXPECT_EQ(location_folder("plotwell:loc/Open Office/P1A"), "Open Office/P1A");
    EXPECT_EQ(location_folder("plotwell:loc/"), std::nullopt);
    EXPECT_EQ(location_folder("SN-plotwell:loc/x"), std::nullopt);
    EXPECT_EQ(location_folder("PLOTWELL:LOC/x"), std::nullopt);
}

// P1A holds a photo with its location label beside an asset code, P1B a
// photo with its location label alone.
class LocationCodesInARun : public ::testing::Test {
protected:
    void SetUp() override {
        Json config = Json::object();
        config["open_office"] = pod_section("Open Office", "P1", "P1");
        // Two desks to a pod turn "P1" into P1A and P1B, the two folders made below.
        config["open_office"]["max_pod_desk_size"] = 2;
        site.write_config(config);
        fs::create_directories(site / "Open Office/P1A");
        fs::create_directories(site / "Open Office/P1B");
        // The third argument puts an asset code on the same photo. The P1B photo goes without one,
        // so the two desks differ only in that code.
        write_location_photo(site / "Open Office/P1A/a.png", "Open Office/P1A", "SN-1");
        write_location_photo(site / "Open Office/P1B/b.png", "Open Office/P1B");
        LineCollector lines;
        ScriptOptions options;
        options.out = lines.sink();
        // GoogleTest builds a new fixture for each test, so each test reads the files and the
        // outcome of its own run on its own site.
        outcome = run_script_logic(site_context_for(site.dir()), options);
        console = joined(lines.lines);
    }

    // A member, not a local of SetUp, because the tests read the written files after SetUp has
    // returned.
    TempSite site;
    RunOutcome outcome;
    std::string console;
};

TEST_F(LocationCodesInARun, neverReachTheManifestOrTheCodesFile) {
    const std::string manifest = read_bytes(site / "room_manifest.csv");
    // The line break right after SN-1 matters: a label taken as a second code would add a field to
    // the row, and this text would no longer be found.
    EXPECT_NE(manifest.find("Open Office,P1A,Pod Desk,SN-1\r\n"), std::string::npos) << manifest;
    // The desk keeps its row, with an empty barcode field, although its photo shows a label.
    EXPECT_NE(manifest.find("Open Office,P1B,Pod Desk,\r\n"), std::string::npos) << manifest;
    const std::string codes = read_bytes(site / "site_codes.csv");
    // The commas on both sides make this match a whole field, not a part of a longer code.
    EXPECT_NE(codes.find(",SN-1,"), std::string::npos) << codes;
    for (const std::string& file : {manifest, codes})
        EXPECT_EQ(file.find("plotwell:loc"), std::string::npos) << file;
    EXPECT_EQ(console.find("Found: plotwell:loc"), std::string::npos) << console;
}

TEST_F(LocationCodesInARun, doNotDocumentADesk) {
    // The counts below mean something only if the check ran, so the test stops here if it did not.
    ASSERT_TRUE(outcome.check.checked);
    // Two desks, one documented: P1A through SN-1. The label in P1B adds neither a documented desk
    // nor a code, which leaves P1B as the single finding.
    EXPECT_EQ(outcome.check.result.desks_documented, 1u);
    EXPECT_EQ(outcome.check.result.codes, 1u);
    ASSERT_EQ(outcome.check.result.findings.size(), 1u);
    EXPECT_EQ(outcome.check.result.findings[0].kind, FindingKind::DeskWithoutCode);
    EXPECT_EQ(outcome.check.result.findings[0].folder, "Open Office/P1B");
}

TEST(PhotoOfAnotherFolder, isFoundInTheCheckAndTheReport) {
    TempSite site;
    Json config = Json::object();
    config["open_office"] = pod_section("Open Office", "P1", "P1");
    config["open_office"]["max_pod_desk_size"] = 2;
    site.write_config(config);
    fs::create_directories(site / "Open Office/P1A");
    fs::create_directories(site / "Open Office/P1B");
    // The photo lies in P1A and shows the label of P1B. Its code SN-1 keeps P1A from being
    // reported as a desk without code, which would add a second finding.
    write_location_photo(site / "Open Office/P1A/a.png", "Open Office/P1B", "SN-1");
    // A label of a folder the plan does not have names no other folder.
    write_location_photo(site / "Open Office/P1B/b.png", "Open Office/P9Z", "SN-2");
    ScriptOptions quiet;
    quiet.out = nullptr;
    const RunOutcome outcome = run_script_logic(site_context_for(site.dir()), quiet);
    ASSERT_EQ(outcome.check.result.findings.size(), 1u);
    const Finding& found = outcome.check.result.findings[0];
    EXPECT_EQ(found.kind, FindingKind::PhotoOfAnotherFolder);
    EXPECT_EQ(found.other_folder, "Open Office/P1B");
    // The photo was written as a.png, but the finding gives the name it has after the run, so the
    // text leads to a file that exists.
    EXPECT_EQ(finding_text(found), "Photo shows the location label of Open Office/P1B: "
                                   "Open Office/P1A/ABC - Open Office - P1A - 1.png");
    // The closing tag in the searched text shows that the report makes the photo's name a link,
    // with the finding's words after it.
    const std::string report = read_bytes(site / "site_report.html");
    EXPECT_NE(report.find("ABC - Open Office - P1A - 1.png</a> shows the location label of "),
              std::string::npos)
        << report;
}

} // namespace
} // namespace plotwell::script_test
