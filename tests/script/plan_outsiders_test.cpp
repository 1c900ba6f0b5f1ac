// Photos under a section folder that the plan has no folder for: read for
// codes, reported by the check and in site_codes.csv, left out of the
// manifest.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "script/site_check_run.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// One way for a photo to lie outside the plan. Folder and name are given as they are before the
// run and as they should be reported after it.
struct OutsideCase {
    std::string name;
    std::string folder; // where the stray photo goes, relative to the site
    std::string photo;  // its file name before the run
    // The finding's folder and the photo's name after the run.
    std::string finding_folder;
    std::string final_name;
};

// Makes GoogleTest print the case's name instead of the bytes of the struct.
void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

// Helpdesk with desk_count 7 (Desk 1 documented), and a printer.
void build_site(const TempSite& site) {
    // The desk count of 7 matters to the cases: "Desk 8" is one too many, while "Desk 2" is
    // planned.
    Json config = Json::object();
    config["helpdesk"] = Json::object();
    config["helpdesk"]["room_available"] = true;
    config["helpdesk"]["folder_name"] = "Helpdesk";
    config["helpdesk"]["desk_count"] = 7;
    config["helpdesk"]["number_of_phones"] = 1;
    site.write_config(config);
    fs::create_directories(site / "Helpdesk" / "Desk 1");
    // The only code inside the plan; together with the stray one it makes the total of 2 checked
    // below.
    write_barcode_photo(site / "Helpdesk" / "Desk 1" / "d1.jpg", "D-1");
}

class PhotoOutsidePlan : public testing::TestWithParam<OutsideCase> {};

TEST_P(PhotoOutsidePlan, isReadReportedAndKeptOutOfTheManifest) {
    const OutsideCase& c = GetParam();
    // Indexed by `stray`: 0 holds the manifest without the stray photo, 1 the one with it.
    std::string manifests[2];
    // Each pass builds a fresh site, so that the stray photo is the only difference between the
    // two.
    for (const bool stray : {false, true}) {
        TempSite site;
        build_site(site);
        if (stray) {
            fs::create_directories(site / c.folder);
            write_barcode_photo(site / c.folder / c.photo, "STRAY-1");
        }
        LineCollector lines;
        ScriptOptions options;
        options.out = lines.sink();
        const SiteCheckSummary summary =
            run_script_logic(site_context_for(site.dir()), options).check;
        // Read inside the loop, because the site lasts for this pass only.
        manifests[stray] = read_bytes(site / "room_manifest.csv");
        // The first pass serves only to supply the manifest for comparison.
        if (!stray)
            continue;
        // Points into summary.result.findings, so it is good only while `summary` lives.
        std::vector<const Finding*> outside;
        for (const Finding& f : summary.result.findings)
            if (f.kind == FindingKind::PhotoOutsidePlan)
                outside.push_back(&f);
        // An ASSERT, since the lines after it read outside[0].
        ASSERT_EQ(outside.size(), 1u) << joined(lines.lines);
        EXPECT_EQ(outside[0]->folder, c.finding_folder);
        // The stray photo is renamed like the others, and the finding has to give the new name.
        EXPECT_EQ(outside[0]->subject, c.final_name);
        EXPECT_EQ(outside[0]->codes, std::vector<std::string>{"STRAY-1"});
        EXPECT_EQ(outside[0]->room, "Helpdesk");
        EXPECT_EQ(summary.result.codes, 2u);
        // The whole row is matched up to its CR LF; the field between "outside plan" and the code
        // stays empty.
        EXPECT_NE(read_bytes(site / "site_codes.csv")
                      .find("Helpdesk," + c.finding_folder + ",outside plan,,STRAY-1,CODE-128," +
                            c.final_name + "\r\n"),
                  std::string::npos)
            << read_bytes(site / "site_codes.csv");
        const std::string html = read_bytes(site / "site_report.html");
        EXPECT_NE(html.find("Photos outside the plan"), std::string::npos);
        EXPECT_NE(html.find(c.final_name), std::string::npos);
    }
    // Compared byte for byte: the stray photo must not change a single row of the manifest.
    EXPECT_EQ(manifests[0], manifests[1]);
}

// Covers a desk number above the count, the section folder itself, and a folder below a desk and
// below a piece of equipment. Being under a planned folder is thus not enough to belong to the
// plan.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhotoOutsidePlan,
    testing::Values(OutsideCase{"staleDeskFolderAfterLoweringTheCount", "Helpdesk/Desk 8", "h.jpg",
                                "Helpdesk/Desk 8", "ABC - Helpdesk - Desk 8 - 1.jpg"},
                    OutsideCase{"loosePhotoInTheSectionFolder", "Helpdesk", "loose.png", "Helpdesk",
                                "ABC - Helpdesk - 1.png"},
                    OutsideCase{"photoInASubFolderOfADesk", "Helpdesk/Desk 2/old", "o.jpg",
                                "Helpdesk/Desk 2/old", "ABC - Helpdesk - Desk 2 - old - 1.jpg"},
                    OutsideCase{"photoInASubFolderOfEquipment", "Helpdesk/Helpdesk Phone/box",
                                "b.jpg", "Helpdesk/Helpdesk Phone/box",
                                "ABC - Helpdesk - Helpdesk Phone - box - 1.jpg"}),
    [](const testing::TestParamInfo<OutsideCase>& info) { return info.param.name; });

TEST(PhotoOutsidePlanWalk, featureFoldersAndAllPhotosAreNotOutside) {
    TempSite site;
    build_site(site);
    // Reads back what build_site wrote and adds to it, so the helpdesk settings stay the same.
    Json config = Json::parse(read_bytes(site / "config.json"));
    // This setting gives the accessories folder its place in the plan; the photo put there below
    // must therefore not be reported.
    config["helpdesk"]["helpdesk_accessories"] = true;
    site.write_config(config);
    fs::create_directories(site / "Helpdesk" / "Helpdesk Accessories");
    write_barcode_photo(site / "Helpdesk" / "Helpdesk Accessories" / "a.jpg", "ACC-1");
    write_barcode_photo(site / "top.jpg", "TOP-1"); // beside the sections, not under one
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    const SiteCheckSummary summary = run_script_logic(site_context_for(site.dir()), options).check;
    // Other kinds of findings are allowed here; just this one must not appear.
    for (const Finding& f : summary.result.findings)
        EXPECT_NE(f.kind, FindingKind::PhotoOutsidePlan) << finding_text(f);
}

} // namespace
} // namespace plotwell::script_test
