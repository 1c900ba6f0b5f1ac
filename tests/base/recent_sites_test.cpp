/*
 * Checks the remembered list of site folders, from the place of its file to its order and
 * contents. The configuration folder is worked out from two values passed as arguments, so the
 * process environment is not involved, and the file's path is built below it. An empty path means
 * that no place is known, and it passes through each step without an error. On disk the list is
 * one path per line with the latest choice first; reading filters what it finds, and choosing a
 * site reorders the list in memory before it is written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/recent_sites.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// An empty `expected` means that neither value gave a usable absolute folder.
struct ConfigFolderCase {
    const char* name;
    const char* xdg_config_home; // nullptr: unset
    const char* home;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const ConfigFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class UserConfigFolderTest : public ::testing::TestWithParam<ConfigFolderCase> {};

TEST_P(UserConfigFolderTest, followsTheXdgRule) {
    const ConfigFolderCase& c = GetParam();
    EXPECT_EQ(user_config_folder(c.xdg_config_home, c.home).string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserConfigFolderTest,
    ::testing::Values(ConfigFolderCase{"xdg_set", "/cfg", "/home/ann", "/cfg"},
                      ConfigFolderCase{"xdg_unset", nullptr, "/home/ann", "/home/ann/.config"},
                      ConfigFolderCase{"xdg_empty", "", "/home/ann", "/home/ann/.config"},
                      // relative values are invalid and ignored
                      ConfigFolderCase{"xdg_relative", "cfg", "/home/ann", "/home/ann/.config"},
                      ConfigFolderCase{"no_home", nullptr, nullptr, ""},
                      ConfigFolderCase{"relative_home", nullptr, "ann", ""}),
    [](const ::testing::TestParamInfo<ConfigFolderCase>& info) { return info.param.name; });

TEST(RecentSitesTest, fileLivesInPlotwellFolder) {
    EXPECT_EQ(recent_sites_file("/home/ann/.config").string(),
              "/home/ann/.config/plotwell/recent-sites");
    EXPECT_TRUE(recent_sites_file("").empty());
}

TEST(RecentSitesTest, readKeepsAbsoluteFoldersOnceAndAtMostTheLimit) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "recent-sites";
    // Of these five lines only /srv/A and /srv/C survive: the blank, the relative and the repeated
    // line are dropped. The ten paths added below make twelve candidates, so the limit has
    // something to cut.
    std::string text = "/srv/A\n\nrelative/B\n/srv/A\n/srv/C\n";
    for (int i = 0; i < 10; ++i)
        text += "/srv/more" + std::to_string(i) + "\n";
    test::write_bytes(file, text);
    const Paths sites = read_recent_sites(file);
    // This must stop the test on failure, since the lines below index into the list.
    ASSERT_EQ(sites.size(), kRecentSitesKept);
    EXPECT_EQ(sites[0], "/srv/A");
    EXPECT_EQ(sites[1], "/srv/C");
    EXPECT_EQ(sites[2], "/srv/more0");

    // A file that does not exist and an empty path both read as an empty list, not as a failure.
    EXPECT_TRUE(read_recent_sites(tmp.path() / "missing").empty());
    EXPECT_TRUE(read_recent_sites({}).empty());
}

TEST(RecentSitesTest, chosenSiteMovesToTheFrontAndTheOldestDropsOut) {
    // A site already in the list is moved, not added again, so the length stays three.
    EXPECT_EQ(with_recent_site({"/a", "/b", "/c"}, "/c"), (Paths{"/c", "/a", "/b"}));
    EXPECT_EQ(with_recent_site({}, "/a"), (Paths{"/a"}));
    Paths full;
    for (std::size_t i = 0; i < kRecentSitesKept; ++i)
        full.push_back("/s" + std::to_string(i));
    const Paths after = with_recent_site(full, "/new");
    ASSERT_EQ(after.size(), kRecentSitesKept);
    EXPECT_EQ(after.front(), "/new");
    // The list held /s0 up to /s(limit - 1). One new entry pushes the last one out: with a limit
    // of 10, /s9 would go and /s8 would end the list.
    EXPECT_EQ(after.back(), "/s" + std::to_string(kRecentSitesKept - 2));
}

TEST(RecentSitesTest, writeCreatesTheFolderAndReadsBack) {
    test::TempDir tmp;
    // Neither "config" nor the folder below it exists yet, so the write has to create both.
    const fs::path file = recent_sites_file(tmp.path() / "config");
    // A path with a line break would read back as two entries, so it is left out while the write
    // still succeeds.
    const Paths sites = {"/srv/sites/ABC", "/srv/sites/with\nbreak", "/srv/sites/DEF ghi"};
    ASSERT_TRUE(write_recent_sites(file, sites).ok());
    EXPECT_EQ(test::read_bytes(file), "/srv/sites/ABC\n/srv/sites/DEF ghi\n");
    EXPECT_EQ(read_recent_sites(file), (Paths{"/srv/sites/ABC", "/srv/sites/DEF ghi"}));
    // only the file itself stays beside it
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST(RecentSitesTest, writeFailureIsReported) {
    test::TempDir tmp;
    // A regular file in the folder's place makes the write fail for every user, root included.
    test::write_bytes(tmp.path() / "config", "a file where the folder should be");
    const Result<void> written =
        write_recent_sites(recent_sites_file(tmp.path() / "config"), {"/srv/A"});
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("config"), std::string::npos) << written.error();
}

} // namespace
} // namespace plotwell
