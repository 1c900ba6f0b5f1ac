/*
 * Runs the start-up steps on temporary site folders and compares both the printed lines and the
 * bytes on disk. Creating the default configuration comes first, since the prefix update reads
 * that file. The prefix is the name of the site folder, so renaming the folder changes the
 * locators at the next start. An unusable configuration is reported as a printed line, while a
 * failed creation comes back as an error result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "config/json_document.h"
#include "config/startup.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// Eleven updates in the order of the default sections; open_office has two because it holds a
// start and an end locator.
const std::vector<std::string> kUpdatedAbc = {
    "Updated cmcc_lite.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated cmcc.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated open_office.desks_start_locator: 'X.01.E.41' -> 'ABC.01.E.41'",
    "Updated open_office.desks_end_locator: 'X.01.E.44' -> 'ABC.01.E.44'",
    "Updated chef_office.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated copy_and_print_room.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated foh_lobby.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated helpdesk.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated shipping_and_receiving.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated it_storage.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
    "Updated scr_room.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'",
};

// Both steps print into one collector, which keeps their order. An existing but unusable file must
// still pass the first step, which leaves reporting it to the second.
std::vector<std::string> start(const SiteContext& site) {
    LineCollector lines;
    EXPECT_TRUE(ensure_config_exists(site, lines.sink()).ok());
    update_locators(site, lines.sink());
    return lines.lines;
}

TEST(StartupTest, firstStartWritesDefaultsAndPrefixesLocators) {
    TempDir tmp;
    const SiteContext site = site_context_for(tmp.folder("ABC"));
    const std::string path = site.config_path.string();

    std::vector<std::string> expected = {
        "'" + path + "' not found. Creating with default values.",
        "Successfully created '" + path + "'",
    };
    expected.insert(expected.end(), kUpdatedAbc.begin(), kUpdatedAbc.end());
    expected.push_back("Configuration updated with new site prefix: ABC");
    EXPECT_EQ(start(site), expected);

    const std::string text = read_bytes(site.config_path);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // file begins: key order and an indent of four.
    EXPECT_EQ(text.rfind("{\n    \"cmcc_lite\": {\n        \"room_available\": false,\n"
                         "        \"room_locator\": \"ABC.01.B.09\",\n",
                         0),
              0u);
    // The file ends with the closing brace, without a line break.
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(text.find("\"X."), std::string::npos);
    EXPECT_NE(text.find("\"desks_end_locator\": \"ABC.01.E.44\",\n"), std::string::npos);

    // A second start prints nothing and leaves the file alone.
    const auto mtime = fs::last_write_time(site.config_path);
    // The file exists and its prefixes already fit, so neither step has anything to say.
    EXPECT_TRUE(start(site).empty());
    EXPECT_EQ(read_bytes(site.config_path), text);
    // Equal bytes alone would not reveal a needless rewrite; the unchanged time does.
    EXPECT_EQ(fs::last_write_time(site.config_path), mtime);
}

TEST(StartupTest, folderNamedXWritesOnceWithoutUpdates) {
    TempDir tmp;
    const SiteContext site = site_context_for(tmp.folder("X"));
    // The default locators already begin with "X.", so just the two creation lines appear.
    EXPECT_EQ(start(site).size(), 2u);
}

TEST(StartupTest, prefixWithDotIsStable) {
    TempDir tmp;
    const SiteContext site = site_context_for(tmp.folder("AB.C"));
    const auto first = start(site);
    // Two creation lines, eleven updates and the closing line.
    ASSERT_EQ(first.size(), 14u);
    EXPECT_EQ(first[2], "Updated cmcc_lite.room_locator: 'X.01.B.09' -> 'AB.C.01.B.09'");
    // Comparing only the part before the first dot would see AB instead of AB.C and add to the
    // locators at each start.
    EXPECT_TRUE(start(site).empty());
}

TEST(StartupTest, renamedFolderRewritesOnlyLocators) {
    TempDir tmp;
    const SiteContext abc = site_context_for(tmp.folder("ABC"));
    start(abc);
    const std::string before = read_bytes(abc.config_path);
    fs::rename(abc.base_dir, tmp.path() / "DEF");
    // The old context still points at the former folder, so a new one is needed after the rename.
    const SiteContext def = site_context_for(tmp.path() / "DEF");

    const auto lines = start(def);
    // The file moved along with its folder, so there are no creation lines: eleven updates and the
    // closing line.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Updated cmcc_lite.room_locator: 'ABC.01.B.09' -> 'DEF.01.B.09'");
    EXPECT_EQ(lines.back(), "Configuration updated with new site prefix: DEF");

    std::string expected = before;
    // The opening quote limits the replacement to the start of a value. The loop ends because the
    // new text no longer matches.
    for (std::size_t at; (at = expected.find("\"ABC.")) != std::string::npos;)
        expected.replace(at, 5, "\"DEF.");
    EXPECT_EQ(read_bytes(def.config_path), expected);
}

TEST(StartupTest, locatorValuesAreRewrittenByTheirFirstPart) {
    TempDir tmp;
    const SiteContext site = site_context_for(tmp.folder("ABC"));
    // The part before the first dot is replaced, even if it is empty or, as in "01.B.09", not a
    // prefix. The comparison is case-sensitive, so abc is rewritten. "Lobby" has no dot, 12.5 is
    // no text, "other" is no locator key and "v" is no object, so these stay.
    write_bytes(site.config_path, R"({
  "s": {"room_locator": "abc.01.B.09", "desks_start_locator": ".01.B.09",
        "desks_end_locator": "01.B.09", "other": "X.1.2"},
  "t": {"room_locator": "Lobby", "desks_start_locator": "", "desks_end_locator": 12.5},
  "u": {"desks_end_locator": "X.9", "room_locator": "ABC.ok"},
  "v": [1, 2]
})");
    LineCollector lines;
    update_locators(site, lines.sink());
    const std::vector<std::string> expected = {
        "Updated s.room_locator: 'abc.01.B.09' -> 'ABC.01.B.09'",
        "Updated s.desks_start_locator: '.01.B.09' -> 'ABC.01.B.09'",
        "Updated s.desks_end_locator: '01.B.09' -> 'ABC.B.09'",
        "Updated u.desks_end_locator: 'X.9' -> 'ABC.9'",
        "Configuration updated with new site prefix: ABC",
    };
    EXPECT_EQ(lines.lines, expected);
    const Json doc = *read_config(site.config_path);
    EXPECT_EQ(doc["s"]["other"], "X.1.2");
    EXPECT_EQ(doc["t"]["room_locator"], "Lobby");
    EXPECT_EQ(doc["t"]["desks_end_locator"], 12.5);
    EXPECT_EQ(doc["v"], Json::array({1, 2}));
    // keys keep their places
    EXPECT_EQ(doc["u"].begin().key(), "desks_end_locator");
}

// Each unusable file gets the error line and stays byte for byte.
TEST(StartupTest, unusableConfigIsReportedAndLeftAlone) {
    // Valid JSON is not enough: an array or a bare text at the top level is refused too, as is a
    // byte order mark before an object.
    const std::vector<std::string> contents = {
        "not json", "", "\xEF\xBB\xBF{}", "[1, 2]", "{\"a\": 1", "\"text\"", "{\"a\": \"\xff\"}"};
    for (const auto& bytes : contents) {
        SCOPED_TRACE(bytes);
        // A new folder for each content keeps one round's file from reaching the next.
        TempDir tmp;
        const SiteContext site = site_context_for(tmp.folder("ABC"));
        write_bytes(site.config_path, bytes);
        const auto lines = start(site);
        ASSERT_EQ(lines.size(), 1u);
        // Only the fixed beginning is compared, since the reason after it differs from case to
        // case.
        EXPECT_EQ(lines[0].rfind("Error checking/updating config locators: ", 0), 0u);
        EXPECT_EQ(read_bytes(site.config_path), bytes);
    }
}

TEST(StartupTest, configFolderIsReportedNotReplaced) {
    TempDir tmp;
    const SiteContext site = site_context_for(tmp.folder("ABC"));
    // A folder under the file's name counts as existing, so no defaults are written and the update
    // step reports it.
    fs::create_directory(site.config_path);
    const auto lines = start(site);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error checking/updating config locators: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(site.config_path));
}

TEST(StartupTest, unwritableSiteFolderReportsTheWriteError) {
    TempDir tmp;
    // A file where the site folder should be: nothing can be written below it.
    test::write_bytes(tmp.path() / "ABC", "x");
    const SiteContext site = site_context_for(tmp.path() / "ABC");
    LineCollector lines;
    // Called directly, because start expects this step to succeed.
    const Result<void> ready = ensure_config_exists(site, lines.sink());
    ASSERT_FALSE(ready.ok());
    EXPECT_FALSE(ready.error().empty());
    // One line instead of the two of a successful creation; the reason travels in the result and
    // becomes text below.
    ASSERT_EQ(lines.lines.size(), 1u);
    const std::string text = config_error_text(ready.error(), site);
    EXPECT_EQ(text, "Error creating default config file: " + ready.error() +
                        "\n\nLocation: " + site.config_path.string() +
                        "\n\nPlease ensure the application is in a writable folder (e.g., "
                        "Documents or Desktop) and NOT running directly from a Read-Only DMG "
                        "or Zip.");
}

} // namespace
} // namespace plotwell
