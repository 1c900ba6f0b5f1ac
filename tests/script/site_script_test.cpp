// Whole runs of the site script on sites in temporary folders.

#include <gtest/gtest.h>

#include <thread>

#include "config/default_config.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// The default configuration as start-up leaves it in site folder ABC.
Json default_site_config() {
    // Works on a copy of the default configuration. In each section, a locator that begins with
    // "X." has those two characters replaced, so "X.01.E.41" becomes "ABC.01.E.41". Locators with
    // another beginning stay as they are.
    Json config = default_configuration();
    for (auto& [key, section] : config.items())
        for (const char* locator : {"room_locator", "desks_start_locator", "desks_end_locator"})
            if (section.contains(locator)) {
                std::string text = section[locator].get<std::string>();
                if (text.starts_with("X."))
                    section[locator] = "ABC." + text.substr(2);
            }
    return config;
}

TEST(SiteScript, missingOrBrokenConfigPrintsOneLineAndTouchesNothing) {
    // A null text means that no config.json is written at all. An empty file, JSON cut off after a
    // key and a byte order mark before valid JSON all count as parse errors.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {nullptr, "not found."},
        {"{\"a\": ", "Error parsing JSON in "},
        {"", "Error parsing JSON in "},
        {"\xEF\xBB\xBF{}", "Error parsing JSON in "},
    };
    for (const auto& [text, expected] : cases) {
        TempSite site;
        if (text != nullptr)
            write_bytes(site / "config.json", text);
        // An older manifest shows whether the run stopped in time: a run that got as far as
        // writing the manifest would replace these three bytes.
        write_bytes(site / "room_manifest.csv", "old");
        const auto lines = site.run();
        // This must be an ASSERT, because lines[0] is read below and does not exist when the run
        // prints nothing.
        ASSERT_EQ(lines.size(), 1u) << joined(lines);
        const std::string config_path = (site / "config.json").string();
        if (text == nullptr)
            EXPECT_EQ(lines[0], "Error: " + config_path + " not found.");
        else
            EXPECT_TRUE(lines[0].starts_with(std::string(expected) + config_path + ": "))
                << lines[0];
        EXPECT_EQ(read_bytes(site / "room_manifest.csv"), "old");
        EXPECT_FALSE(fs::exists(site / "All Photos"));
    }
}

TEST(SiteScript, unreadableConfigFailsTheRun) {
    TempSite site;
    // A folder named config.json exists but cannot be read as a file. Unlike a missing or broken
    // configuration, this ends the run with an exception instead of a printed line.
    fs::create_directory(site / "config.json");
    EXPECT_THROW(site.run(), ScriptFailure);
}

TEST(SiteScript, fileInTheWayFailsAfterEarlierFoldersAndKeepsTheOldManifest) {
    TempSite site;
    Json config = Json::object();
    // The first and last pod are the same, so the section has the desks of pod 41 only, which are
    // created in letter order.
    config["office"] = pod_section("Open Office", "ABC.01.E.41", "ABC.01.E.41");
    site.write_config(config);
    fs::create_directory(site / "Open Office");
    // A plain file holds the name of the third desk folder, so creation gets past A and B and
    // stops at C.
    write_bytes(site / "Open Office" / "ABC.01.E.41C", "in the way");
    write_bytes(site / "room_manifest.csv", "old manifest");
    try {
        site.run();
        // Without this line a run that does not throw would skip the catch block, and the message
        // would go unchecked.
        FAIL() << "the run did not fail";
    } catch (const ScriptFailure& e) {
        EXPECT_EQ(std::string(e.what()),
                  "File exists: '" + (site / "Open Office" / "ABC.01.E.41C").string() + "'");
    }
    // Folders made before the failure are not rolled back: B stays, D was never reached, and the
    // later manifest and copying steps did not start.
    EXPECT_TRUE(fs::is_directory(site / "Open Office" / "ABC.01.E.41B"));
    EXPECT_FALSE(fs::exists(site / "Open Office" / "ABC.01.E.41D"));
    EXPECT_EQ(read_bytes(site / "room_manifest.csv"), "old manifest");
    EXPECT_FALSE(fs::exists(site / "All Photos"));
}

TEST(SiteScript, defaultSiteWithOpenOfficeThenASecondRunChangesNothing) {
    TempSite site;
    Json config = default_site_config();
    // Makes the open office take part in the run. The expected tree below has no folder of another
    // section.
    config["open_office"]["room_available"] = true;
    site.write_config(config);

    const auto first = site.run();
    std::vector<std::string> expected_tree;
    // Four pods with eight letters each give 4 x 8 = 32 desk folders, the number of "Created pod
    // desk folder" lines expected below.
    for (int pod = 41; pod <= 44; ++pod)
        for (char letter = 'A'; letter <= 'H'; ++letter)
            expected_tree.push_back("Open Office/ABC.01.E." + std::to_string(pod) + letter + "/");
    expected_tree.insert(expected_tree.begin(), "Open Office/");
    expected_tree.push_back("Open Office/Open Office Printer/");
    expected_tree.insert(expected_tree.begin(), {"All Photos/", "config.json"});
    expected_tree.insert(expected_tree.end(),
                         {"room_manifest.csv", "site_codes.csv", "site_report.html"});
    // The comparison goes entry by entry in sorted order, so the order in which the entries were
    // added above does not matter.
    std::sort(expected_tree.begin(), expected_tree.end());
    EXPECT_EQ(tree(site.dir()), expected_tree);
    EXPECT_EQ(lines_starting(first, "  Created pod desk folder: ").size(), 32u);
    EXPECT_EQ(first.front(), "Created folder: " + (site / "Open Office").string());

    // Photos arrive in two desks; the next run names, lists and gathers them.
    write_barcode_photo(site / "Open Office" / "ABC.01.E.41A" / "IMG_2.jpg", "SN-1001");
    // Written after IMG_2.jpg but expected before it, so photos must be read in name order, not in
    // order of arrival. The comma in the barcode makes the manifest put quotes around that field.
    write_barcode_photo(site / "Open Office" / "ABC.01.E.41A" / "IMG_1.png", "AT,77",
                        Symbology::QrCode);
    write_barcode_photo(site / "Open Office" / "ABC.01.E.41B" / "IMG_1.jpg", "SN-1002");
    const auto second = site.run();
    EXPECT_EQ(lines_starting(second, "  [Barcode]"),
              (std::vector<std::string>{"  [Barcode] Found: AT,77 in IMG_1.png",
                                        "  [Barcode] Found: SN-1001 in IMG_2.jpg",
                                        "  [Barcode] Found: SN-1002 in IMG_1.jpg"}));
    const std::string manifest = read_bytes(site / "room_manifest.csv");
    // Desk 41A has the most barcodes, two, so every row gets two barcode fields: 41B ends with one
    // empty field and 41C with two. The leading line break in the pattern means that the table
    // header is not the first line of the manifest.
    EXPECT_NE(manifest.find("\r\nSection,Desk Locator,Type,Barcode 1,Barcode 2\r\n"
                            "Open Office,ABC.01.E.41A,Pod Desk,\"AT,77\",SN-1001\r\n"
                            "Open Office,ABC.01.E.41B,Pod Desk,SN-1002,\r\n"
                            "Open Office,ABC.01.E.41C,Pod Desk,,\r\n"),
              std::string::npos)
        << manifest;
    EXPECT_EQ(lines_starting(second, "Renamed: ").size(), 3u);
    // Numbers start again at 1 in each desk and follow the old name order, so IMG_1.png becomes 1
    // and IMG_2.jpg becomes 2. Each photo keeps its extension.
    EXPECT_EQ(tree(site / "All Photos"),
              (std::vector<std::string>{"ABC - Open Office - ABC.01.E.41A - 1.png",
                                        "ABC - Open Office - ABC.01.E.41A - 2.jpg",
                                        "ABC - Open Office - ABC.01.E.41B - 1.jpg"}));

    const auto snapshot = tree(site.dir());
    // The second run read the photos under their old names and the third reads them under the new
    // ones. The bytes can only match if renaming keeps the photo order and nothing in the manifest
    // changes from run to run.
    const std::string manifest_before = read_bytes(site / "room_manifest.csv");
    const auto third = site.run();
    EXPECT_EQ(tree(site.dir()), snapshot);
    EXPECT_EQ(read_bytes(site / "room_manifest.csv"), manifest_before);
    EXPECT_TRUE(lines_starting(third, "Renamed: ").empty());
    EXPECT_TRUE(lines_starting(third, "Copied").empty());
    // The "Created" line is printed for desk folders that already exist too, so a repeated run
    // still gives all 32.
    EXPECT_EQ(lines_starting(third, "  Created pod desk folder: ").size(), 32u);
}

TEST(SiteScript, withoutTheBarcodeLibraryTheManifestHasOneBarcodeColumn) {
    TempSite site;
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    // One pod with one desk leaves P1A as the only desk.
    config["office"]["max_pod_desk_size"] = 1;
    site.write_config(config);
    fs::create_directories(site / "Open Office" / "P1A");
    write_barcode_photo(site / "Open Office" / "P1A" / "a.jpg", "SN-1");
    ScriptOptions options;
    // The photo does hold a barcode, but without the library it is not read: the desk gets a
    // "Skipped" line, the header says "Barcode" without a number, and the row ends in an empty
    // field.
    options.barcode_lib = false;
    const auto lines = site.run(options);
    EXPECT_EQ(lines_starting(lines, "  [Barcode]"),
              std::vector<std::string>{"  [Barcode] Skipped P1A: Library not available."});
    EXPECT_NE(read_bytes(site / "room_manifest.csv")
                  .find("Section,Desk Locator,Type,Barcode\r\nOpen Office,P1A,Pod Desk,\r\n"),
              std::string::npos);
    // Missing barcodes do not hold up the later phases; the photo is still copied.
    EXPECT_EQ(lines_starting(lines, "Copied to All Photos: ").size(), 1u);
}

TEST(SiteScript, progressComesOnTheCallingThreadPhaseByPhase) {
    TempSite site;
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P2");
    site.write_config(config);
    // Three of the sixteen desks get a photo, among them the very last one, P2H. Each barcode is
    // the desk's own name, so the output lines show which desk they came from.
    for (const char* desk : {"P1A", "P1B", "P2H"}) {
        fs::create_directories(site / "Open Office" / desk);
        write_barcode_photo(site / "Open Office" / desk / "a.jpg", desk);
    }
    const auto caller = std::this_thread::get_id();
    // The callback writes to this list and to other_thread without a lock, which relies on
    // progress coming on the thread that called run, even with three threads at work.
    std::vector<std::pair<ScriptPhase, std::size_t>> calls;
    bool other_thread = false;
    ScriptOptions options;
    options.threads = 3;
    options.on_progress = [&](const RunProgress& p) {
        const ScriptPhase phase = p.phase;
        const std::size_t done = p.done;
        other_thread |= std::this_thread::get_id() != caller;
        // The call with done at 0 comes before the phase has read a photo. Removing P1B at that
        // moment leaves two photos of three, hence the counts of 2 below.
        calls.emplace_back(phase, done);
        // A desk folder that disappears before its scan gives no line.
        if (phase == ScriptPhase::Barcodes && done == 0)
            fs::remove_all(site / "Open Office" / "P1B");
    };
    const auto lines = site.run(options);
    EXPECT_FALSE(other_thread);
    EXPECT_EQ(lines_starting(lines, "  [Barcode]"),
              (std::vector<std::string>{"  [Barcode] Found: P1A in a.jpg",
                                        "  [Barcode] Found: P2H in a.jpg"}));
    // The highest done value reported for a phase is the number of items it finished; it is 0 when
    // the phase never reported.
    auto count = [&](ScriptPhase phase) {
        std::size_t most = 0;
        for (const auto& [p, done] : calls)
            if (p == phase)
                most = std::max(most, done);
        return most;
    };
    EXPECT_EQ(count(ScriptPhase::Folders), 17u); // section folder and 16 desks
    EXPECT_EQ(count(ScriptPhase::Barcodes), 2u); // the photos read
    EXPECT_EQ(count(ScriptPhase::Naming), 2u);
    EXPECT_EQ(count(ScriptPhase::Consolidation), 2u);
    // Phases are compared by their enum values, so ScriptPhase must list them in the order they
    // run. Once a later phase has reported, an earlier one may not.
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_LE(static_cast<int>(calls[i - 1].first), static_cast<int>(calls[i].first));
}

// Every phase knows its total before its first item: folders to create,
// photos to read, photos to name, photos to copy.
TEST(SiteScript, everyPhaseReportsItsTotalFromItsFirstItem) {
    TempSite site;
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 2;
    site.write_config(config);
    fs::create_directories(site / "Open Office" / "P1A" / "old");
    write_barcode_photo(site / "Open Office" / "P1A" / "a.jpg", "P1A");
    // This file and f.jpeg hold no image, yet they count as photos, since the extension decides.
    write_bytes(site / "Open Office" / "P1A" / "b.png", "not a photo inside");
    write_bytes(site / "Open Office" / "P1A" / "old" / "c.jpg", "another");
    write_bytes(site / "Open Office" / "P1A" / "f.jpeg", "third");
    write_bytes(site / "Open Office" / "P1A" / "notes.txt", "no photo");
    // The same bytes as e.jpg below; both files still count as separate items when naming and
    // copying.
    write_bytes(site / "Open Office" / "P1A" / "old" / "d.jpg", "same bytes");
    write_bytes(site / "Open Office" / "e.jpg", "same bytes");

    std::vector<RunProgress> seen;
    ScriptOptions options;
    options.on_progress = [&](const RunProgress& p) { seen.push_back(p); };
    site.run(options);

    // The photos directly in P1A are a.jpg, b.png and f.jpeg, which makes 3. With old/c.jpg,
    // old/d.jpg and e.jpg the section has 6, and notes.txt is never counted.
    struct Expected {
        ScriptPhase phase;
        std::size_t total;
    };
    // Folders: the section and both desks, new (P1B) or not. Barcodes: the
    // photos directly in the desk folders. Naming and copying: every photo
    // below the section folder.
    for (const Expected& e :
         {Expected{ScriptPhase::Folders, 3}, Expected{ScriptPhase::Barcodes, 3},
          Expected{ScriptPhase::Naming, 6}, Expected{ScriptPhase::Consolidation, 6}}) {
        std::size_t items = 0;
        for (const RunProgress& p : seen) {
            // Calls with done at 0 announce a phase rather than an item, so they are left out of
            // the count.
            if (p.phase != e.phase || p.done == 0)
                continue;
            ++items;
            EXPECT_EQ(p.total, e.total)
                << "phase " << static_cast<int>(e.phase) << " item " << p.done;
            EXPECT_LE(p.done, p.total);
        }
        EXPECT_EQ(items, e.total) << "phase " << static_cast<int>(e.phase);
    }
}

TEST(SiteScript, sectionsOutsideTheSiteAreSkippedInEveryPhase) {
    TempSite site;
    Json config = Json::object();
    // This path leads to a folder beside the site folder, still inside the temporary outer folder.
    config["other"] = pod_section("../Other", "P1", "P1");
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 1;
    site.write_config(config);
    fs::create_directories(site.outer() / "Other" / "P1A");
    write_bytes(site.outer() / "Other" / "P1A" / "mine.jpg", "not to be touched");
    const auto lines = site.run();
    EXPECT_EQ(lines.front(),
              "Skipped section other: folder name '../Other' is outside the site folder");
    // Several phases pass over the section, but it is reported only once.
    EXPECT_EQ(lines_starting(lines, "Skipped section").size(), 1u);
    EXPECT_EQ(tree(site.outer() / "Other"), (std::vector<std::string>{"P1A/", "P1A/mine.jpg"}));
    EXPECT_TRUE(fs::is_directory(site / "Open Office" / "P1A"));
}

TEST(SiteScript, twoSectionsSharingAFolderGiveTwoRowsAndOneName) {
    TempSite site;
    Json config = Json::object();
    // A section without locators gets numbered desks, "Desk 1" here, listed as "Standard Desk".
    config["a"] =
        *parse_json(R"({"room_available": true, "folder_name": "Shared", "desk_count": 1})");
    config["b"] =
        *parse_json(R"({"room_available": true, "folder_name": "Shared", "desk_count": 1})");
    site.write_config(config);
    fs::create_directories(site / "Shared" / "Desk 1");
    write_barcode_photo(site / "Shared" / "Desk 1" / "p.jpg", "S-1");
    const auto lines = site.run();
    // Each section scans the shared desk for itself, so the one photo is found twice and gives two
    // equal rows.
    EXPECT_EQ(lines_starting(lines, "  [Barcode] Found").size(), 2u);
    EXPECT_NE(read_bytes(site / "room_manifest.csv")
                  .find("Shared,Desk 1,Standard Desk,S-1\r\nShared,Desk 1,Standard Desk,S-1\r\n"),
              std::string::npos);
    // Once the photo has its name through one section, the other section neither renames nor
    // copies it again.
    EXPECT_EQ(lines_starting(lines, "Renamed: ").size(), 1u);
    EXPECT_EQ(lines_starting(lines, "Copied to All Photos: "),
              std::vector<std::string>{"Copied to All Photos: ABC - Shared - Desk 1 - 1.jpg"});
}

TEST(SiteScript, manifestThatCannotBeWrittenGivesALineAndTheRunGoesOn) {
    TempSite site;
    Json config = Json::object();
    config["a"] =
        *parse_json(R"({"room_available": true, "folder_name": "Room", "desk_count": 1})");
    site.write_config(config);
    // A folder in the manifest's place makes writing it fail, while the rest of the site stays
    // usable.
    fs::create_directory(site / "room_manifest.csv");
    fs::create_directory(site / "Room");
    write_bytes(site / "Room" / "x.jpg", "x");
    const auto lines = site.run();
    EXPECT_EQ(lines_starting(lines, "Error writing manifest CSV: "),
              std::vector<std::string>{"Error writing manifest CSV: Is a directory: '" +
                                       (site / "room_manifest.csv").string() + "'"});
    // With fewer than two lines, size() - 2 would wrap round to a huge index.
    ASSERT_GE(lines.size(), 2u);
    // A photo directly in the section folder has no desk part in its name. Its copy line shows
    // that copying went on after the manifest failed.
    EXPECT_EQ(lines[lines.size() - 2], "Copied to All Photos: ABC - Room - 1.jpg");
    EXPECT_TRUE(lines.back().starts_with("Site check: ")) << lines.back();
}

} // namespace
} // namespace plotwell::script_test
