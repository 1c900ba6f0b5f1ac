/*
 * Checks the decisions taken when the program starts: by which path it was started, whether a
 * folder belongs to an installation, whether it can hold a site, and where the site comes from.
 * The path search runs on a real folder tree because it has to tell whether two paths lead to the
 * same file. A link in a site folder yields the link's own path, and the final plan takes the
 * folder of such a path as the site. That plan depends only on the facts handed to it, so its rows
 * use paths that need not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include <unistd.h>

#include "base/site_launch.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;

// A folder tree with the real executable and the ways to reach it:
//   real/plotwell          the executable (what /proc/self/exe names)
//   ABC/plotwell           a symbolic link to it, placed in a site folder
//   DEF/plotwell           a hard link to it
//   other/plotwell         a different executable of the same name
//   noexec/plotwell        a file that is not executable
class LaunchTree {
public:
    // The real executable has to come first, since a hard link can only be made to an existing
    // file. "noexec" is the one folder whose file gets no execute permission.
    LaunchTree() {
        real_exe = folder("real") / "plotwell";
        test::write_bytes(real_exe, "#!/bin/sh\n");
        fs::permissions(real_exe, fs::perms::owner_all);
        fs::create_symlink(real_exe, folder("ABC") / "plotwell");
        // A hard link has no target to resolve, so only a comparison of file identity can connect
        // it with the real executable.
        fs::create_hard_link(real_exe, folder("DEF") / "plotwell");
        test::write_bytes(folder("other") / "plotwell", "#!/bin/sh\n");
        // Content, name and permissions equal those of the real executable, so only the file's
        // identity tells them apart.
        fs::permissions(root() / "other" / "plotwell", fs::perms::owner_all);
        test::write_bytes(folder("noexec") / "plotwell", "#!/bin/sh\n");
    }
    fs::path root() const { return tmp.path(); }
    fs::path folder(const std::string& name) const { return tmp.folder(name); }

    test::TempDir tmp;
    fs::path real_exe;
};

// The root is known only at run time, so the rows hold relative pieces that the test completes.
struct InvokedCase {
    const char* name;
    const char* argv0;     // "{root}" stands for the tree's root
    const char* path_list; // folders of the tree ("" entries: the current folder)
    const char* cwd;       // a folder of the tree
    const char* expected;  // path below the root
};

void PrintTo(const InvokedCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces each marker in turn; 6 is the length of "{root}". The search starts at the front every
// time, so it relies on the root's own text not containing the marker.
std::string expand(std::string text, const fs::path& root) {
    for (std::size_t at; (at = text.find("{root}")) != std::string::npos;)
        text.replace(at, 6, root.string());
    return text;
}

// Each entry of a ':'-separated list of tree folders made absolute.
std::string absolute_path_list(const std::string& list, const fs::path& root) {
    std::string result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = list.find(':', start);
        // For the last entry `end` is npos, so the count is larger than what is left and substr
        // stops at the end of the text.
        const std::string entry = list.substr(start, end - start);
        // An empty entry stays empty, because joining it to the root would name the root instead
        // of the current folder. "noexec::real" becomes "<root>/noexec::<root>/real".
        result += entry.empty() ? "" : (root / entry).string();
        // Returning before the separator is added avoids a trailing ':', which would count as one
        // more empty entry.
        if (end == std::string::npos)
            return result;
        result += ':';
        start = end + 1;
    }
}

class InvokedProgramPathTest : public ::testing::TestWithParam<InvokedCase> {};

TEST_P(InvokedProgramPathTest, findsThePathTheProgramWasStartedBy) {
    const InvokedCase& c = GetParam();
    LaunchTree tree;
    // The current folder is an argument, so the test process never has to change its own.
    const fs::path found = invoked_program_path(expand(c.argv0, tree.root()),
                                                absolute_path_list(c.path_list, tree.root()),
                                                tree.root() / c.cwd, tree.real_exe);
    // Several of these paths lead to the same file, so the paths are compared, not the files. Path
    // equality works by component, so "ABC/./plotwell" would not pass for "ABC/plotwell".
    EXPECT_EQ(found, tree.root() / c.expected);
}

// For "noexec:ABC:real" the first folder's file cannot be executed and is skipped, and ABC wins
// because it stands before real. Whenever the first usable match is another file, or there is
// none, the answer falls back to the real executable's path.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvokedProgramPathTest,
    ::testing::Values(
        InvokedCase{"link_by_absolute_path", "{root}/ABC/plotwell", "", "real", "ABC/plotwell"},
        InvokedCase{"link_relative_to_current_folder", "./plotwell", "", "ABC", "ABC/plotwell"},
        InvokedCase{"link_through_parent_folder", "../ABC/plotwell", "", "other", "ABC/plotwell"},
        InvokedCase{"hard_link", "{root}/DEF/plotwell", "", "real", "DEF/plotwell"},
        InvokedCase{"link_found_on_path", "plotwell", "noexec:ABC:real", "real", "ABC/plotwell"},
        InvokedCase{"empty_path_entry_is_current_folder", "plotwell", "noexec::real", "ABC",
                    "ABC/plotwell"},
        // the shell would have started the other program: argv[0] is not how
        // this one was started
        InvokedCase{"other_program_first_on_path", "plotwell", "other:ABC", "real",
                    "real/plotwell"},
        InvokedCase{"name_not_on_path", "plotwell", "noexec", "real", "real/plotwell"},
        InvokedCase{"argv0_names_another_file", "{root}/other/plotwell", "", "real",
                    "real/plotwell"},
        InvokedCase{"argv0_names_nothing", "/nowhere/plotwell", "", "real", "real/plotwell"},
        InvokedCase{"empty_argv0", "", "ABC", "ABC", "real/plotwell"}),
    [](const ::testing::TestParamInfo<InvokedCase>& info) { return info.param.name; });

TEST(InstallFolderTest, recognisesTheInstallFolderAndTheSystemProgramFolders) {
    EXPECT_TRUE(is_install_folder("/opt/plotwell/bin", "/opt/plotwell/bin"));
    // A "." component does not make it a different folder.
    EXPECT_TRUE(is_install_folder("/opt/plotwell/./bin", "/opt/plotwell/bin"));
    EXPECT_TRUE(is_install_folder("/usr/bin", "/opt/plotwell/bin"));
    // The system program folders count even when no install folder is given.
    EXPECT_TRUE(is_install_folder("/usr/local/bin", ""));
    EXPECT_FALSE(is_install_folder("/srv/sites/ABC", "/usr/bin"));
    // Only the program folder itself counts, not its parent.
    EXPECT_FALSE(is_install_folder("/opt/plotwell", "/opt/plotwell/bin"));
}

TEST(InstallFolderTest, sameFolderThroughALinkCounts) {
    test::TempDir tmp;
    const fs::path bin = tmp.folder("usr/bin");
    // This is the layout of systems where /bin is a link to /usr/bin: two different texts for one
    // folder.
    fs::create_directory_symlink("usr/bin", tmp.path() / "bin");
    EXPECT_TRUE(is_install_folder(tmp.path() / "bin", bin));
    EXPECT_FALSE(is_install_folder(tmp.folder("ABC"), bin));
}

TEST(FolderCanHoldSiteTest, writableFolderOrExistingConfig) {
    test::TempDir tmp;
    EXPECT_TRUE(folder_can_hold_site(tmp.folder("ABC")));
    EXPECT_FALSE(folder_can_hold_site(tmp.path() / "missing"));
    test::write_bytes(tmp.path() / "file", "");
    EXPECT_FALSE(folder_can_hold_site(tmp.path() / "file"));

    const fs::path read_only = tmp.folder("RO");
    // The file has to be written while the folder still allows it. Afterwards the folder can be
    // listed and entered but not changed.
    test::write_bytes(read_only / "config.json", "{}");
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(folder_can_hold_site(read_only)) << "an existing site stays usable";
    // Root may write whatever the mode says, so the refusal can only be seen as another user.
    if (::geteuid() != 0) {
        const fs::path empty_read_only = tmp.folder("RO2");
        fs::permissions(empty_read_only, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(folder_can_hold_site(empty_read_only));
        fs::permissions(empty_read_only, fs::perms::owner_all);
    }
    // Deleting config.json needs write permission on its folder, so the permission is given back
    // before the temporary tree is removed.
    fs::permissions(read_only, fs::perms::owner_all);
}

// Constant answers let a row decide whether the folder can hold a site without any file being
// touched.
bool always(const fs::path&) {
    return true;
}
bool never(const fs::path&) {
    return false;
}

// With SiteSource::user_choice the expected folder is empty, since nothing has been chosen yet.
struct PlanCase {
    const char* name;
    const char* argument; // nullptr: none
    const char* program_path;
    const char* install_bin;
    bool is_macos;
    bool (*can_hold_site)(const fs::path&);
    SiteSource source;
    const char* folder;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class PlanSiteTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanSiteTest, choosesWhereTheSiteComesFrom) {
    const PlanCase& c = GetParam();
    LaunchFacts facts;
    // A path must not be built from a null pointer, and leaving the field untouched is how "no
    // argument" is expressed.
    if (c.argument != nullptr)
        facts.site_argument = fs::path(c.argument);
    facts.program_path = c.program_path;
    facts.install_bin = c.install_bin;
    facts.is_macos = c.is_macos;
    facts.can_hold_site = c.can_hold_site;
    const SitePlan plan = plan_site(facts);
    EXPECT_EQ(plan.source, c.source);
    EXPECT_EQ(plan.folder.string(), c.folder);
}

// The first row has an install folder and a refusing predicate, yet the argument wins. The
// /usr/bin row has a predicate that agrees, so there the install folder alone leads to the user's
// choice. In the macOS row the program name is dropped first, and then three levels are climbed to
// reach ABC.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanSiteTest,
    ::testing::Values(
        PlanCase{"argument_wins_over_install_folder", "/srv/ABC", "/usr/bin/plotwell", "/usr/bin",
                 false, never, SiteSource::argument, "/srv/ABC"},
        PlanCase{"program_in_site_folder", nullptr, "/srv/sites/ABC/plotwell", "/usr/bin", false,
                 always, SiteSource::program_folder, "/srv/sites/ABC"},
        PlanCase{"build_folder_is_a_site_as_before", nullptr, "/work/build/bin/plotwell",
                 "/usr/local/bin", false, always, SiteSource::program_folder, "/work/build/bin"},
        PlanCase{"installed_in_usr_bin", nullptr, "/usr/bin/plotwell", "/usr/bin", false, always,
                 SiteSource::user_choice, ""},
        PlanCase{"installed_under_own_prefix", nullptr, "/opt/pw/bin/plotwell", "/opt/pw/bin",
                 false, always, SiteSource::user_choice, ""},
        PlanCase{"folder_that_cannot_hold_a_site", nullptr, "/mnt/cdrom/plotwell", "/usr/bin",
                 false, never, SiteSource::user_choice, ""},
        PlanCase{"macos_bundle_in_site_folder", nullptr,
                 "/Volumes/Sites/ABC/Tool.app/Contents/MacOS/plotwell", "/usr/local/bin", true,
                 always, SiteSource::program_folder, "/Volumes/Sites/ABC"}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

} // namespace
} // namespace plotwell
