/*
 * Runs parse_editor_arguments over a table of command lines and checks the action, the site
 * folder, the review flag and whether an error text came back. Each row of the table becomes a
 * test of its own, named after the row. One more test fixes the exact wording of an error.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "base/editor_arguments.h"

namespace plotwell {
namespace {

using Action = EditorArguments::Action;

struct ArgumentsCase {
    const char* name;
    // The arguments alone, with no program name in front: the empty list is a start with nothing
    // typed.
    std::vector<const char*> args;
    Action action;
    const char* site_folder; // nullptr: none
    bool review = false;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(EditorArgumentsTest, readsTheCommandLine) {
    const ArgumentsCase& c = GetParam();
    const EditorArguments parsed = parse_editor_arguments(c.args);
    EXPECT_EQ(parsed.action, c.action);
    if (c.site_folder != nullptr)
        EXPECT_EQ(parsed.site_folder, std::optional<std::string>(c.site_folder));
    else
        EXPECT_FALSE(parsed.site_folder.has_value());
    // An error text goes with usage_error and with no other action, so "--bogus --version" must
    // leave it empty.
    EXPECT_EQ(parsed.error.empty(), c.action != Action::usage_error) << parsed.error;
    EXPECT_EQ(parsed.review, c.review);
}

// The last argument turns each name into part of a test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"nothing", {}, Action::open, nullptr},
        ArgumentsCase{"site_folder", {"/srv/ABC"}, Action::open, "/srv/ABC"},
        ArgumentsCase{"short_help", {"-h"}, Action::help, nullptr},
        ArgumentsCase{"help_after_folder", {"ABC", "--help"}, Action::help, nullptr},
        ArgumentsCase{"version", {"--version"}, Action::version, nullptr},
        ArgumentsCase{
            "version_wins_over_bad_option", {"--bogus", "--version"}, Action::version, nullptr},
        ArgumentsCase{"dash_dash_makes_option_a_folder", {"--", "--help"}, Action::open, "--help"},
        ArgumentsCase{"folder_after_dash_dash", {"--", "-x"}, Action::open, "-x"},
        ArgumentsCase{"lone_dash_is_a_folder", {"-"}, Action::open, "-"},
        ArgumentsCase{"review_of_a_site", {"--review", "/srv/ABC"}, Action::open, "/srv/ABC", true},
        ArgumentsCase{
            "review_after_folder", {"/srv/ABC", "--review"}, Action::open, "/srv/ABC", true},
        ArgumentsCase{
            "review_after_dash_dash_is_a_folder", {"--", "--review"}, Action::open, "--review"},
        ArgumentsCase{"unknown_option", {"--site=ABC"}, Action::usage_error, nullptr},
        ArgumentsCase{"two_folders", {"ABC", "DEF"}, Action::usage_error, nullptr},
        ArgumentsCase{"empty_folder", {""}, Action::usage_error, nullptr}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

TEST(EditorArgumentsTest, usageErrorNamesTheOffendingArgument) {
    const std::vector<const char*> args = {"ABC", "--colour"};
    EXPECT_EQ(parse_editor_arguments(args).error, "unknown option '--colour'");
}

} // namespace
} // namespace plotwell
