// Phase 1: which folders and desk records each section gives.

#include <gtest/gtest.h>

#include "base/console.h"
#include "script/folder_phase.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell::script_test {
namespace {

// The printed lines and the returned folders and desk records of one phase run, kept together so
// that a test can check both.
struct PhaseRun {
    std::vector<std::string> lines;
    FolderPhaseResult result;
};

// Runs only the folder phase, on a config given in memory, so no config.json is needed. The lines
// are moved out after the phase has returned, when nothing more is added to them.
PhaseRun build(const TempSite& site, const Json& config) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    RunContext run(options);
    PhaseRun out;
    out.result = build_site_folders(site.dir(), config, run);
    out.lines = std::move(lines.lines);
    return out;
}

// Turns a case's JSON text into a section that the phase will handle. room_available is set to
// true whatever the text says, while a folder_name in the text is kept and "Room" fills in when
// there is none. The text must parse, as the result is used unchecked.
Json section_from(const std::string& json_text) {
    Json section = *parse_json(json_text);
    section["room_available"] = true;
    if (!section.contains("folder_name"))
        section["folder_name"] = "Room";
    return section;
}

// Gives the base followed by each letter from A up to the first character of last, which must not
// be empty: "P1" and "C" give P1A, P1B, P1C. "H" stands for 8 desks and "Z" for 26. Names after Z
// have to be added by hand, as the case with 27 desks does.
std::vector<std::string> letters(const std::string& base, const std::string& last) {
    std::vector<std::string> names;
    for (char c = 'A'; c <= last[0]; ++c)
        names.push_back(base + c);
    return names;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One section and the desk names it must give, in order. An empty list means that the section
// gives no desks at all, though its folder may still be made.
struct DeskCase {
    const char* what;
    std::string section;
    std::vector<std::string> desks;
};

// GoogleTest finds this by its argument's type and uses it in failure messages. It has to stay in
// the same namespace as DeskCase, or the struct would be printed as raw bytes.
void PrintTo(const DeskCase& c, std::ostream* out) {
    *out << c.what;
}

class DeskNames : public ::testing::TestWithParam<DeskCase> {};

// Desk size follows these rules in the cases: with no max_pod_desk_size, or a null one, a pod
// range gives no desks, unless variable_pod_sizes is on, which then falls back to 8. A size that
// can't be read, such as "abc", also becomes 8. pod_counts has an effect only together with
// variable_pod_sizes.
TEST_P(DeskNames, sectionGivesTheseDeskFoldersInOrder) {
    const DeskCase& c = GetParam();
    TempSite site;
    Json config = Json::object();
    config["room"] = section_from(c.section);
    const PhaseRun run = build(site, config);
    std::vector<std::string> names;
    // Each record must agree with the disk: its path is the section's folder plus the desk name,
    // and that folder exists.
    for (const DeskRecord& desk : run.result.desks) {
        names.push_back(desk.desk);
        EXPECT_EQ(desk.folder, "Room");
        EXPECT_EQ(desk.path, site / "Room" / desk.desk);
        EXPECT_TRUE(fs::is_directory(desk.path)) << desk.path;
    }
    // For a case without desks the loop above checks nothing, so this comparison is what catches
    // an unwanted record.
    EXPECT_EQ(names, c.desks) << c.what;
}

// Two JSON members without the surrounding braces, so that a case can add more members after them.
// The range covers the four pods 41 to 44.
const std::string E = R"("desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.01.E.44")";

// In "per-pod sizes", pod 41 gets 3 desks, 42 gets none, and 43 and 44 fall back to 8 because "x"
// and null are no numbers. In the width case the start "041" makes the pods 041 and 042. The key
// '041' matches and gives 2 desks, but '42' does not match 042, which keeps the default of 1. That
// case also gives pod_counts as a string with single quotes. A pod range that can't be used drops
// the pods but leaves desk_count in force.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeskNames,
    ::testing::Values(
        DeskCase{"four pods of 8", "{" + E + R"(, "max_pod_desk_size": 8})",
                 concat({letters("ABC.01.E.41", "H"), letters("ABC.01.E.42", "H"),
                         letters("ABC.01.E.43", "H"), letters("ABC.01.E.44", "H")})},
        DeskCase{"no size source", "{" + E + "}", {}},
        DeskCase{"null size is no size source", "{" + E + R"(, "max_pod_desk_size": null})", {}},
        DeskCase{"variable sizes without a default",
                 R"({"desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.01.E.41",
                     "variable_pod_sizes": true})",
                 letters("ABC.01.E.41", "H")},
        DeskCase{"unreadable default size", R"({"desks_start_locator": " ABC.01.E.7 ",
                     "desks_end_locator": "ABC.01.E.7", "max_pod_desk_size": "abc"})",
                 letters("ABC.01.E.7", "H")},
        DeskCase{"per-pod sizes", "{" + E + R"(, "max_pod_desk_size": 8, "variable_pod_sizes": true,
                     "pod_counts": {"41": "3", "42": 0, "43": "x", "44": null}})",
                 concat({letters("ABC.01.E.41", "C"), letters("ABC.01.E.43", "H"),
                         letters("ABC.01.E.44", "H")})},
        DeskCase{"per-pod sizes ignored when not variable",
                 R"({"desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.01.E.41",
                     "max_pod_desk_size": 2, "pod_counts": {"41": 5}})",
                 letters("ABC.01.E.41", "B")},
        DeskCase{"pod ids keep the start's width",
                 R"({"desks_start_locator": "ABC.01.E.041", "desks_end_locator": "ABC.01.E.42",
                     "max_pod_desk_size": 1, "variable_pod_sizes": true,
                     "pod_counts": "{'041': '2', '42': '5'}"})",
                 {"ABC.01.E.041A", "ABC.01.E.041B", "ABC.01.E.042A"}},
        DeskCase{"reversed range",
                 R"({"desks_start_locator": "ABC.01.E.44",
                     "desks_end_locator": "ABC.01.E.41", "max_pod_desk_size": 8})",
                 {}},
        DeskCase{"prefixes differ",
                 R"({"desks_start_locator": "ABC.01.E.41",
                     "desks_end_locator": "ABC.01.F.44", "max_pod_desk_size": 8})",
                 {}},
        DeskCase{"no trailing number",
                 R"({"desks_start_locator": "ABC.01.E.41A",
                     "desks_end_locator": "ABC.01.E.44", "max_pod_desk_size": 8})",
                 {}},
        DeskCase{"locator flag off",
                 R"({"desks_start_locator": "",
                     "desks_end_locator": "ABC.01.E.44", "max_pod_desk_size": 8})",
                 {}},
        DeskCase{
            "pod number too long for the integer type keeps the standard desks",
            R"({"desks_start_locator": "ABC.1", "desks_end_locator": "ABC.99999999999999999999",
                     "max_pod_desk_size": 8, "desk_count": 1})",
            {"Desk 1"}},
        DeskCase{"27 desks run past Z",
                 R"({"desks_start_locator": "P1", "desks_end_locator": "P1",
                     "max_pod_desk_size": 27})",
                 concat({letters("P1", "Z"), {"P1AA"}})},
        DeskCase{"unique desk numbers",
                 R"({"desk_count": 3, "unique_desk_numbers": true, "room_locator": "ABC.01.B.09"})",
                 {"ABC.01.B.09A", "ABC.01.B.09B", "ABC.01.B.09C"}},
        DeskCase{"unique without locator",
                 R"({"desk_count": 3, "unique_desk_numbers": true, "room_locator": ""})",
                 {"Desk 1", "Desk 2", "Desk 3"}},
        DeskCase{"numbered desks",
                 R"({"desk_count": "2", "unique_desk_numbers": false, "room_locator": "X.1"})",
                 {"Desk 1", "Desk 2"}},
        DeskCase{"desk count true is one desk", R"({"desk_count": true})", {"Desk 1"}},
        DeskCase{"desk count 2.9 is two desks", R"({"desk_count": 2.9})", {"Desk 1", "Desk 2"}},
        DeskCase{"negative count", R"({"desk_count": -3})", {}},
        DeskCase{"zero count", R"({"desk_count": 0})", {}},
        DeskCase{"unreadable count", R"({"desk_count": "many"})", {}},
        DeskCase{"pods come before standard desks",
                 R"({"desk_count": 1, "desks_start_locator": "P1", "desks_end_locator": "P2",
                     "max_pod_desk_size": 1})",
                 {"P1A", "P2A", "Desk 1"}}),
    [](const ::testing::TestParamInfo<DeskCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the phrase has
        // to be converted first.
        return test::case_name(info.param.what);
    });

TEST(FolderPhase, linesForSectionDesksEquipmentAndFeaturesInOrder) {
    TempSite site;
    // "off" and "no_name" are passed over without a line. In "office", "yes" and 1 count as on,
    // while the counts 0, "x" and null give no folders.
    const Json config = *parse_json(R"({
        "off": {"room_available": false, "folder_name": "Off", "desk_count": 2},
        "no_name": {"room_available": true, "folder_name": "", "desk_count": 2},
        "office": {"room_available": "yes", "folder_name": "Open Office",
                   "desks_start_locator": "P1", "desks_end_locator": "P1", "max_pod_desk_size": 1,
                   "desk_count": 1, "number_of_monitors": 2, "number_of_paper_printers": 1,
                   "number_of_phones": 0, "number_of_laptops": "x", "number_of_desktops": null,
                   "badge_supplies": true, "av_rack": 1, "helpdesk_accessories": false}})");
    const PhaseRun run = build(site, config);
    const std::string office = (site / "Open Office").string();
    // Printers come before monitors and the AV rack before the badge supplies, although the config
    // lists them the other way round. A single item has no number, as with the printer, while two
    // monitors become 1 and 2.
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "Created folder: " + office,
                             "  Created pod desk folder: " + office + "/P1A",
                             "  Created desk folder: " + office + "/Desk 1",
                             "  Created equipment folder: " + office + "/Open Office Printer",
                             "  Created equipment folder: " + office + "/Open Office Monitor 1",
                             "  Created equipment folder: " + office + "/Open Office Monitor 2",
                             "  Created feature folder: " + office + "/Open Office AV Rack",
                             "  Created feature folder: " + office + "/Open Office Badge Supplies",
                         }));
    EXPECT_EQ(tree(site.dir()),
              (std::vector<std::string>{
                  "Open Office/", "Open Office/Desk 1/", "Open Office/Open Office AV Rack/",
                  "Open Office/Open Office Badge Supplies/", "Open Office/Open Office Monitor 1/",
                  "Open Office/Open Office Monitor 2/", "Open Office/Open Office Printer/",
                  "Open Office/P1A/"}));
    // Desks alone give records. The equipment and feature folders are created but do not appear in
    // the result.
    ASSERT_EQ(run.result.desks.size(), 2u);
    EXPECT_EQ(run.result.desks[0].type, "Pod Desk");
    EXPECT_EQ(run.result.desks[1].type, "Standard Desk");
    EXPECT_EQ(run.result.folder_names, std::vector<std::string>{"Open Office"});
}

TEST(FolderPhase, folderNamesLeavingTheSiteAreSkippedWithOneLine) {
    TempSite site;
    Json config = Json::object();
    // Covers the parent itself, a sibling, an absolute path and a path that climbs out after going
    // in: "a/../../b" comes down to "../b". An absolute path needs its own check, because joining
    // it to the site folder with the / operator discards the site part.
    const std::vector<std::string> outside = {"..", "../Other", "/tmp/elsewhere", "a/../../b"};
    for (std::size_t i = 0; i < outside.size(); ++i)
        config["s" + std::to_string(i)] = section_from(R"({"desk_count": 1})");
    // Set after section_from, which would otherwise leave each section with the default name
    // "Room".
    for (std::size_t i = 0; i < outside.size(); ++i)
        config["s" + std::to_string(i)]["folder_name"] = outside[i];
    // A nested name is allowed as long as it stays below the site, so a slash alone is no reason
    // to skip a section.
    config["inside"] =
        section_from(R"({"folder_name": "Open Office/Quiet Room", "desk_count": 1})");
    const PhaseRun run = build(site, config);
    // Sections are handled in the order they were added. "inside" would sort before "s0", yet the
    // four skip lines come first.
    for (std::size_t i = 0; i < outside.size(); ++i)
        EXPECT_EQ(run.lines[i], "Skipped section s" + std::to_string(i) + ": folder name '" +
                                    outside[i] + "' is outside the site folder");
    EXPECT_EQ(run.result.folder_names, std::vector<std::string>{"Open Office/Quiet Room"});
    // Lists the folder above the site, where the site itself appears as ABC. A folder made through
    // ".." would show up here, which a listing of the site alone would miss.
    EXPECT_EQ(tree(site.outer()),
              (std::vector<std::string>{"ABC/", "ABC/Open Office/", "ABC/Open Office/Quiet Room/",
                                        "ABC/Open Office/Quiet Room/Desk 1/"}));
}

TEST(FolderPhase, nulInADeskNameEndsThatSectionsPodsOnly) {
    TempSite site;
    Json config = Json::object();
    config["room"] = section_from(R"({"desks_start_locator": "P\u0000.1",
        "desks_end_locator": "P\u0000.2", "max_pod_desk_size": 2, "desk_count": 1})");
    const PhaseRun run = build(site, config);
    ASSERT_EQ(run.result.desks.size(), 1u);
    EXPECT_EQ(run.result.desks[0].desk, "Desk 1");
}

TEST(FolderPhase, badKindsAndBlockedFoldersFailTheRunKeepingEarlierFolders) {
    struct Case {
        const char* config;
        const char* error_part;
    };
    // In each object config, section "a" is valid and comes first, so its folder is made before
    // "b" fails. The array fails before any section is reached.
    const Case cases[] = {
        {R"([1, 2])", "not an object"},
        {R"({"a": {"room_available": true, "folder_name": "A"}, "b": 3})", "section 'b'"},
        {R"({"a": {"room_available": true, "folder_name": "A"},
             "b": {"room_available": true, "folder_name": 5}})",
         "folder_name"},
        {R"({"a": {"room_available": true, "folder_name": "A"},
             "b": {"room_available": true, "folder_name": "B", "desks_start_locator": 7}})",
         "desks_start_locator"},
        {R"({"a": {"room_available": true, "folder_name": "A"},
             "b": {"room_available": true, "folder_name": "B", "desk_count": 2}})",
         "File exists"},
    };
    for (const Case& c : cases) {
        TempSite site;
        fs::create_directory(site / "B");
        // Matters for the last case: with a desk_count of 2, the second desk's folder meets this
        // file. Folder B existing beforehand is no error in itself.
        write_bytes(site / "B" / "Desk 2", "a file in the way");
        try {
            build(site, *parse_json(c.config));
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no failure for " << c.config;
        } catch (const ScriptFailure& e) {
            EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos)
                << e.what() << " for " << c.config;
        }
        // Configs that are objects have a section "a", and its folder must remain after the
        // failure, as the phase does not undo earlier work. The array config has no sections and
        // is left out.
        if (std::string_view(c.config).starts_with("{")) {
            EXPECT_TRUE(fs::is_directory(site / "A")) << c.config;
        }
    }
}

} // namespace
} // namespace plotwell::script_test
