// The site check inside a run: what it finds on a real site, the files it
// writes, and that the run's own lines and manifest stay as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/console.h"
#include "script/review_state.h"
#include "script/site_check_run.h"
#include "script/site_report_html.h"
#include "script/site_verdict.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// A site with two rooms whose photos give every finding kind once:
// Open Office: P1A (code A-1), P1B (code A-1 again, and a copy of P1A's
// photo), P1C (no photo), P1D (a photo without code), a printer with code
// E-1, a second printer without photo, a phone with a photo cut short;
// Chef Office: Desk 1 (code C-1).
void build_every_finding(const TempSite& site) {
    Json config = Json::object();
    config["open_office"] = pod_section("Open Office", "P1", "P1");
    config["open_office"]["max_pod_desk_size"] = 4;
    config["open_office"]["number_of_paper_printers"] = 2;
    config["open_office"]["number_of_phones"] = 1;
    config["chef_office"] = Json::object();
    config["chef_office"]["room_available"] = true;
    config["chef_office"]["folder_name"] = "Chef Office";
    config["chef_office"]["desk_count"] = 1;
    site.write_config(config);
    const fs::path office = site / "Open Office";
    for (const char* folder :
         {"P1A", "P1B", "P1C", "P1D", "Open Office Printer 1", "Open Office Phone"})
        fs::create_directories(office / folder);
    fs::create_directories(site / "Chef Office" / "Desk 1");
    write_barcode_photo(office / "P1A" / "a.png", "A-1");
    fs::copy_file(office / "P1A" / "a.png", office / "P1B" / "copy.png");
    write_barcode_photo(office / "P1B" / "b.jpg", "A-1", Symbology::QrCode);
    QImage blank(200, 100, QImage::Format_RGB888);
    blank.fill(Qt::white);
    ASSERT_TRUE(write_photo(blank, office / "P1D" / "blank.jpg"));
    write_barcode_photo(office / "Open Office Printer 1" / "label.jpg", "E-1");
    const std::string jpeg = [&] {
        write_barcode_photo(site / "whole.jpg", "PH-1");
        std::string bytes = read_bytes(site / "whole.jpg");
        fs::remove(site / "whole.jpg");
        return bytes;
    }();
    write_bytes(office / "Open Office Phone" / "cut.jpg", jpeg.substr(0, jpeg.size() / 3));
    write_barcode_photo(site / "Chef Office" / "Desk 1" / "c.webp", "C-1");
}

struct RunOutput {
    std::vector<std::string> lines;
    SiteCheckSummary summary;
};

RunOutput run_site(const TempSite& site, bool check = true) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.site_check = check;
    RunOutput run;
    run.summary = run_script_logic(site_context_for(site.dir()), options).check;
    run.lines = lines.lines;
    return run;
}

std::vector<std::string> kinds_and_folders(const SiteCheckResult& result) {
    std::vector<std::string> out;
    for (const Finding& f : result.findings)
        out.push_back(std::string(finding_kind_name(f.kind)) + " " + f.folder);
    return out;
}

TEST(SiteCheckRun, findsEveryKindOnceAndNoFalseOne) {
    TempSite site;
    build_every_finding(site);
    const RunOutput run = run_site(site);
    ASSERT_TRUE(run.summary.checked);
    EXPECT_EQ(kinds_and_folders(run.summary.result),
              (std::vector<std::string>{
                  "duplicate-code Open Office/P1A", "duplicate-photo Open Office/P1A",
                  "unreadable-photo Open Office/Open Office Phone",
                  "desk-without-photo Open Office/P1C", "desk-without-code Open Office/P1D",
                  "equipment-without-photo Open Office/Open Office Printer 2"}));
    const Finding& unreadable = run.summary.result.findings[2];
    EXPECT_EQ(unreadable.subject, "ABC - Open Office - Open Office Phone - 1.jpg");
    EXPECT_FALSE(unreadable.reason.empty());
    EXPECT_EQ(run.summary.result.desks, 5u);
    EXPECT_EQ(run.summary.result.desks_documented, 3u);
    EXPECT_EQ(run.summary.result.codes, 4u); // A-1 twice, E-1, C-1
    EXPECT_EQ(run.lines.back(),
              "Site check: 3 of 5 desks documented, 4 codes, 6 findings. Report: " +
                  (site / "site_report.html").string());
    EXPECT_EQ(run.summary.line, run.lines.back());
}

TEST(SiteCheckRun, codesFileHasDeskAndEquipmentCodesUnderFinalNames) {
    TempSite site;
    build_every_finding(site);
    run_site(site);
    EXPECT_EQ(
        read_bytes(site / "site_codes.csv"),
        "room,folder,kind,locator,code,symbology,photo\r\n"
        "Open Office,Open Office/P1A,desk,P1A,A-1,CODE-128,ABC - Open Office - P1A - 1.png\r\n"
        "Open Office,Open Office/P1B,desk,P1B,A-1,QR-Code,ABC - Open Office - P1B - 1.jpg\r\n"
        "Open Office,Open Office/Open Office Printer 1,printer,,E-1,CODE-128,"
        "ABC - Open Office - Open Office Printer 1 - 1.jpg\r\n"
        "Chef Office,Chef Office/Desk 1,desk,,C-1,CODE-128,ABC - Chef Office - Desk 1 - "
        "1.webp\r\n");
    const std::string html = read_bytes(site / "site_report.html");
    EXPECT_NE(html.find("data:image/jpeg;base64,"), std::string::npos);
    EXPECT_NE(html.find("ABC - Open Office - Open Office Printer 1 - 1.jpg"), std::string::npos);
}

// Every line before the summary, and room_manifest.csv, are what a run
// without the check gives; equipment codes stay out of the manifest.
TEST(SiteCheckRun, consoleLinesAndManifestAreAsWithoutTheCheck) {
    std::vector<std::string> lines[2];
    std::string manifests[2];
    for (const bool check : {false, true}) {
        TempSite site;
        build_every_finding(site);
        // The same lines up to the site's own temporary path.
        for (std::string line : run_site(site, check).lines) {
            const std::string path = site.dir().string();
            for (std::size_t at = line.find(path); at != std::string::npos; at = line.find(path))
                line.replace(at, path.size(), "SITE");
            lines[check].push_back(line);
        }
        manifests[check] = read_bytes(site / "room_manifest.csv");
        EXPECT_EQ(fs::exists(site / "site_report.html"), check);
    }
    ASSERT_EQ(lines[1].size(), lines[0].size() + 1);
    EXPECT_TRUE(std::equal(lines[0].begin(), lines[0].end(), lines[1].begin()))
        << joined(lines[0]) << "----\n"
        << joined(lines[1]);
    EXPECT_EQ(manifests[0], manifests[1]);
    EXPECT_EQ(manifests[1].find("E-1"), std::string::npos);
}

TEST(SiteCheckRun, reportPathThatIsAFolderIsOneErrorLineAndNothingElseLost) {
    TempSite site;
    build_every_finding(site);
    fs::create_directory(site / "site_report.html");
    const RunOutput run = run_site(site);
    const auto errors = lines_starting(run.lines, "Error writing site report: ");
    ASSERT_EQ(errors.size(), 1u) << joined(run.lines);
    EXPECT_NE(errors[0].find("site_report.html"), std::string::npos);
    EXPECT_EQ(run.lines.back(), "Site check: 3 of 5 desks documented, 4 codes, 6 findings.");
    EXPECT_FALSE(run.summary.write_error.empty());
    EXPECT_TRUE(fs::is_directory(site / "site_report.html"));
    EXPECT_TRUE(fs::exists(site / "site_codes.csv"));
    EXPECT_TRUE(fs::exists(site / "room_manifest.csv"));
    EXPECT_TRUE(fs::exists(site / "All Photos" / "ABC - Chef Office - Desk 1 - 1.webp"));
}

TEST(SiteCheckRun, siteWithoutAvailableSectionSaysNoRoomIsSwitchedOn) {
    TempSite site;
    Json config = Json::object();
    config["closed"] = pod_section("Closed", "P1", "P1");
    config["closed"]["room_available"] = false;
    site.write_config(config);
    const RunOutput run = run_site(site);
    EXPECT_EQ(run.lines.back(), "Site check: 0 of 0 desks documented, 0 codes, 1 finding. "
                                "Report: " +
                                    (site / "site_report.html").string());
    ASSERT_EQ(run.summary.result.findings.size(), 1u);
    EXPECT_EQ(finding_text(run.summary.result.findings[0]), "No room is switched on");
    EXPECT_NE(read_bytes(site / "site_report.html").find("No available section"),
              std::string::npos);
    EXPECT_EQ(read_bytes(site / "site_codes.csv"),
              "room,folder,kind,locator,code,symbology,photo\r\n");
}

TEST(SiteCheckRun, missingConfigGivesNoCheck) {
    TempSite site;
    const RunOutput run = run_site(site);
    EXPECT_FALSE(run.summary.checked);
    EXPECT_EQ(run.lines.size(), 1u);
    EXPECT_FALSE(fs::exists(site / "site_report.html"));
}

// A scan whose full-size pass read the given texts as Code 128.
PhotoScan full_size_scan(const std::vector<std::string>& texts) {
    PhotoSymbols symbols;
    for (const std::string& text : texts)
        symbols.full_size.push_back({0, text, "CODE-128"});
    return symbols;
}

TEST(AddPhotoScan, keepsTheBarcodePhasesRulesForCodesAndErrors) {
    CheckFolder folder{"R", "R/D", kDeskKind, "", {}, {}};
    CheckPhoto first{"1.jpg", "", ""};
    add_photo_scan(folder, first, full_size_scan({"X", "Y", "X"}));
    CheckPhoto second{"2.jpg", "", ""};
    add_photo_scan(folder, second, full_size_scan({"Y", "Z", "bad\xff", "W"}));
    CheckPhoto third{"3.jpg", "", ""};
    add_photo_scan(folder, third, Error{"cannot identify image file"});
    std::vector<std::string> codes;
    for (const CheckCode& c : folder.codes)
        codes.push_back(c.text + "@" + c.photo);
    // Codes before the malformed one count; the photo is reported unreadable.
    EXPECT_EQ(codes, (std::vector<std::string>{"X@1.jpg", "Y@1.jpg", "Z@2.jpg"}));
    EXPECT_EQ(first.read_error, "");
    EXPECT_NE(second.read_error.find("can't decode byte 0xff"), std::string::npos);
    EXPECT_EQ(third.read_error, "cannot identify image file");
}

// A label whose readings disagree: the reading carries the texts, the
// photo gets them, and the check, its text, the report and the review view
// show the finding; none of the texts is a code of the folder.
TEST(ReadingsDisagree, reachTheSiteCheckAsAFindingOfThePhoto) {
    PhotoScan scan = full_size_scan({"SN-1", "0036000291452"});
    scan->overruled = {1};
    scan->disagreements = {{"0036000291452", "0036771241457"}};
    CheckFolder folder{"Open Office", "Open Office/P1A", kDeskKind, "P1A", {}, {}};
    CheckPhoto photo{"a.jpg", "d1", ""};
    add_photo_scan(folder, photo, scan);
    folder.photos.push_back(photo);
    ASSERT_EQ(folder.codes.size(), 1u);
    EXPECT_EQ(folder.codes[0].text, "SN-1");

    const SiteCheckResult result = check_site({folder});
    ASSERT_EQ(result.findings.size(), 1u);
    const Finding& found = result.findings[0];
    EXPECT_EQ(found.kind, FindingKind::ReadingsDisagree);
    EXPECT_EQ(finding_kind_name(found.kind), "readings-disagree");
    EXPECT_EQ(finding_text(found), "Two readings of one label disagree: Open Office/P1A/a.jpg: "
                                   "'0036000291452', '0036771241457'");
    EXPECT_EQ(open_item_action(found.kind), OpenItemAction::TypeOrScan);

    std::string html;
    write_site_report_html({"Site", "2026-12-18 12:00 UTC", {folder}, result, {}},
                           [&html](std::string_view piece) { html += piece; });
    EXPECT_NE(html.find("a.jpg</a>: one label read as <span class=\"code\">0036000291452</span>, "
                        "<span class=\"code\">0036771241457</span>"),
              std::string::npos)
        << html;
    const FolderReviewState state = folder_review_state(folder, nullptr, result.findings);
    EXPECT_EQ(state.findings, std::vector<std::string>{finding_text(found)});
}

} // namespace
} // namespace plotwell::script_test
