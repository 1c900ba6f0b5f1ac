/*
 * Checks how version strings are sorted, compared and printed. Sorting and comparison share one
 * rule: dotted parts count as whole numbers of any length, so leading zeros make no difference.
 * Comparison also takes a sink, which must stay silent for valid versions and receive one error
 * line for malformed ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "update/versions.h"

namespace plotwell {
namespace {

using Versions = std::vector<std::string>;

TEST(SortVersions, ordersByIntegerPartsAndKeepsEqualsInListingOrder) {
    // The pairs with 1.0.8 and 01.0.8 in both orders show that equal versions keep their input
    // order. The 20- and 21-digit parts exceed 64 bits, so they can't be sorted through a built-in
    // 64-bit integer.
    const std::vector<std::pair<Versions, Versions>> cases = {
        {{"1.0.6", "1.0.7", "1.0.10"}, {"1.0.6", "1.0.7", "1.0.10"}},
        {{"1.0.10", "1.0.9", "1.1.0", "0.99.99"}, {"0.99.99", "1.0.9", "1.0.10", "1.1.0"}},
        {{"1.0.8", "01.0.8"}, {"1.0.8", "01.0.8"}},
        {{"01.0.8", "1.0.8", "1.0.7"}, {"1.0.7", "01.0.8", "1.0.8"}},
        {{"100000000000000000000.0.0", "99999999999999999999.0.0"},
         {"99999999999999999999.0.0", "100000000000000000000.0.0"}},
        {{"0.0.0", "000.00.0"}, {"0.0.0", "000.00.0"}},
        {{}, {}},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(sort_versions(input), expected) << format_version_list(input);
}

TEST(IsNewerVersion, comparesPartsAsIntegers) {
    struct Case {
        const char* remote;
        const char* local;
        bool newer;
    };
    // When one version is a prefix of the other, the longer is newer: 1.0.0 beats 1.0, though the
    // added part is zero. The last row crosses the 64-bit limit by one.
    const Case cases[] = {
        {"1.0.7", "1.0.7", false},
        {"1.0.10", "1.0.7", true},
        {"1.0.6", "1.0.7", false},
        {"1.1.0", "1.0.99", true},
        {"2.0.0", "10.0.0", false},
        {"01.0.8", "1.0.7", true},
        {"001.0.7", "1.0.7", false},
        {"1.0.7.1", "1.0.7", true},
        {"1.0", "1.0.0", false},
        {"1.0.0", "1.0", true},
        {"18446744073709551616.0.0", "18446744073709551615.0.0", true},
    };
    for (const auto& c : cases) {
        LineCollector lines;
        EXPECT_EQ(is_newer_version(c.remote, c.local, lines.sink()), c.newer)
            << c.remote << " vs " << c.local;
        EXPECT_TRUE(lines.lines.empty());
    }
}

TEST(IsNewerVersion, partThatIsNotAnInteger_printsErrorAndAnswersNo) {
    // The bad part may be on either side, and an empty part or an empty string counts as bad.
    for (const auto& [remote, local] : std::vector<std::pair<const char*, const char*>>{
             {"1.x.0", "1.0.7"}, {"2.0.0", "1.0.beta"}, {"1..0", "1.0.7"}, {"", "1.0.7"}}) {
        LineCollector lines;
        EXPECT_FALSE(is_newer_version(remote, local, lines.sink()));
        // Stops here if no line came, since the next check reads the first one.
        ASSERT_EQ(lines.lines.size(), 1u) << remote;
        EXPECT_TRUE(lines.lines[0].starts_with("[Update] Version comparison error: "))
            << lines.lines[0];
    }
}

TEST(FormatVersionList, quotesEachVersion) {
    EXPECT_EQ(format_version_list({}), "[]");
    EXPECT_EQ(format_version_list({"1.0.6"}), "['1.0.6']");
    EXPECT_EQ(format_version_list({"1.0.6", "1.0.7", "01.0.8"}), "['1.0.6', '1.0.7', '01.0.8']");
}

} // namespace
} // namespace plotwell
