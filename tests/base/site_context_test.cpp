/*
 * Checks how a site's folder follows from the executable's folder, and how the configuration path
 * and prefix follow from the site's folder. The platform is passed as a flag and the folders need
 * not exist, so the macOS rows run anywhere. Only the last test asks about the running process.
 */
#include <gtest/gtest.h>

#include "base/site_context.h"
#include "support/case_name.h"

namespace plotwell {
namespace {

struct BaseCase {
    const char* exe_folder;
    bool macos;
    const char* base;
};

void PrintTo(const BaseCase& c, std::ostream* out) {
    *out << c.exe_folder << (c.macos ? " on macOS" : "");
}

class BasePathTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BasePathTest, resolvesSiteFolder) {
    const auto& c = GetParam();
    EXPECT_EQ(base_path_for(c.exe_folder, c.macos).string(), c.base);
}

// In the first row the climb drops MacOS, Contents and Tool.app and ends at ABC. In the second it
// drops bin, MacOS and Contents, so it ends at the bundle itself.
INSTANTIATE_TEST_SUITE_P(
    Bundles, BasePathTest,
    ::testing::Values(BaseCase{"/Volumes/Work/Sites/ABC/Tool.app/Contents/MacOS", true,
                               "/Volumes/Work/Sites/ABC"},
                      // three levels above the executable's folder, wherever the text stands
                      BaseCase{"/a/Tool.app/Contents/MacOS/bin", true, "/a/Tool.app"},
                      BaseCase{"/opt/Contents/MacOS", false, "/opt/Contents/MacOS"},
                      BaseCase{"/srv/sites/ABC", false, "/srv/sites/ABC"},
                      BaseCase{"/srv/sites/ABC", true, "/srv/sites/ABC"},
                      // the substring test is case-sensitive
                      BaseCase{"/a/Tool.app/contents/macos", true, "/a/Tool.app/contents/macos"}),
    [](const ::testing::TestParamInfo<BaseCase>& info) {
        // /srv/sites/ABC appears with both flags, and the suffix keeps the two case names
        // distinct, as GoogleTest requires.
        return test::case_name(std::string(info.param.exe_folder) +
                               (info.param.macos ? " on macOS" : " elsewhere"));
    });

TEST(SiteContextTest, derivesConfigPathAndPrefix) {
    const SiteContext ctx = site_context_for("/Volumes/Work/Sites/ABC");
    EXPECT_EQ(ctx.config_path.string(), "/Volumes/Work/Sites/ABC/config.json");
    // The prefix is the whole last path component: a dot in it starts no extension, and the root
    // folder has none.
    EXPECT_EQ(ctx.site_prefix, "ABC");
    EXPECT_EQ(site_context_for("/").site_prefix, "");
    EXPECT_EQ(site_context_for("/srv/AB.C").site_prefix, "AB.C");
}

TEST(SiteContextTest, runningExecutableGivesItsOwnFolder) {
    const auto base = get_base_path();
    // The test program's location varies, so only properties that hold anywhere are checked.
    EXPECT_TRUE(base.is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(base));
}

} // namespace
} // namespace plotwell
