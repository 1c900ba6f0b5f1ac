// The installed editor's site choice, with the folder dialog answered by the
// test.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/site_start.h"
#include "base/console.h"
#include "base/recent_sites.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "widgets/site_chooser.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Records what each dialog offered and answers from a queue (nullopt:
// cancelled).
class ScriptedChooser final : public SiteChooser {
public:
    // One entry per call, so its size is also the number of dialogs asked for.
    std::vector<Paths> offered;
    // Used from the front. An empty queue answers like a cancel, so a dialog the test did not
    // expect still returns and shows up in `offered`.
    std::deque<std::optional<fs::path>> answers;

    std::optional<fs::path> choose_site(const Paths& recent) override {
        offered.push_back(recent);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Gives each test its own temporary folder, scripted chooser and warning list. `tmp` must stay
// declared before `recent_file`, whose initialiser uses its path.
class SiteStartTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path recent_file = recent_sites_file(tmp.path() / "config");
    ScriptedChooser chooser;
    LineCollector warnings;

    std::optional<SiteContext> resolve(const SitePlan& plan) {
        return resolve_site(plan, chooser, recent_file, warnings.sink());
    }
};

// Covers both sources that come with a folder: neither may ask the chooser, and the list file must
// not even be created.
TEST_F(SiteStartTest, namedFolderOpensWithoutDialogOrMemory) {
    const fs::path abc = tmp.folder("ABC");
    for (SiteSource source : {SiteSource::argument, SiteSource::program_folder}) {
        const auto site = resolve({source, abc});
        ASSERT_TRUE(site.has_value());
        EXPECT_EQ(site->base_dir, abc);
        EXPECT_EQ(site->site_prefix, "ABC");
    }
    EXPECT_TRUE(chooser.offered.empty());
    EXPECT_FALSE(fs::exists(recent_file));
}

// `abc / ""` ends in a separator and does not compare equal to `abc`, so the checks on base_dir
// and on the stored list prove that the separator was removed.
TEST_F(SiteStartTest, firstChoiceIsRemembered) {
    const fs::path abc = tmp.folder("ABC");
    chooser.answers = {abc / ""}; // a trailing separator from the dialog
    const auto site = resolve({SiteSource::user_choice, {}});
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->base_dir, abc);
    EXPECT_EQ(site->config_path, abc / "config.json");
    EXPECT_EQ(site->site_prefix, "ABC");
    ASSERT_EQ(chooser.offered.size(), 1u);
    EXPECT_TRUE(chooser.offered[0].empty());
    EXPECT_EQ(read_recent_sites(recent_file), Paths{abc});
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(SiteStartTest, offersExistingRecentSitesAndMovesTheChoiceFirst) {
    const fs::path abc = tmp.folder("ABC");
    const fs::path def = tmp.folder("DEF");
    // Never created, so it plays a site whose drive is not mounted at the moment.
    const fs::path gone = tmp.path() / "unmounted" / "GHI";
    ASSERT_TRUE(write_recent_sites(recent_file, {def, gone, abc}).ok());
    chooser.answers = {abc};
    const auto site = resolve({SiteSource::user_choice, {}});
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->base_dir, abc);
    // a folder that is missing now is not offered, but kept for later
    EXPECT_EQ(chooser.offered.at(0), (Paths{def, abc}));
    // From {def, gone, abc}, choosing abc moves it to the front and leaves the other two in their
    // order, the missing one included.
    EXPECT_EQ(read_recent_sites(recent_file), (Paths{abc, def, gone}));
}

// Compares the file's bytes instead of the parsed list, so a rewrite that merely changed the
// format would fail too.
TEST_F(SiteStartTest, cancelOpensNothingAndKeepsTheList) {
    const fs::path abc = tmp.folder("ABC");
    ASSERT_TRUE(write_recent_sites(recent_file, {abc}).ok());
    const std::string before = test::read_bytes(recent_file);
    chooser.answers = {std::nullopt};
    EXPECT_FALSE(resolve({SiteSource::user_choice, {}}).has_value());
    EXPECT_EQ(chooser.offered.size(), 1u);
    EXPECT_EQ(test::read_bytes(recent_file), before);
}

TEST_F(SiteStartTest, listThatCannotBeWrittenOnlyWarns) {
    // A plain file takes the name of the folder that should hold the list, so the list cannot be
    // written there. The chosen site must still open, with a single warning.
    test::write_bytes(tmp.path() / "config", "a file where the folder should be");
    const fs::path abc = tmp.folder("ABC");
    chooser.answers = {abc};
    const auto site = resolve({SiteSource::user_choice, {}});
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->base_dir, abc);
    ASSERT_EQ(warnings.lines.size(), 1u);
    // rfind() with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(warnings.lines[0].rfind("Could not remember the site folder: ", 0), 0u)
        << warnings.lines[0];
}

// Calls resolve_site() directly to pass an empty path for the list file: the choice still works,
// and having nowhere to remember it is not worth a warning.
TEST_F(SiteStartTest, withoutConfigFolderStillAsks) {
    const fs::path abc = tmp.folder("ABC");
    chooser.answers = {abc};
    const auto site = resolve_site({SiteSource::user_choice, {}}, chooser, {}, warnings.sink());
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->base_dir, abc);
    EXPECT_TRUE(warnings.lines.empty());
}

} // namespace
} // namespace plotwell
