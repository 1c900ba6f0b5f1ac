/*
 * Checks scan_listing in two ways: a table of short listings with the exact versions expected from
 * them, and inputs of a megabyte or more built in loops. The table drives one parameterized test
 * that compares whole vectors, so order and repeats count as well as content. The large inputs go
 * through seconds_for, which hands back both the result and the time taken; the time is reported,
 * while passing depends on the versions found.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "update/listing_scan.h"

namespace plotwell {
namespace {

using Versions = std::vector<std::string>;

// One listing and the versions it must yield. In fourParts, 2.0.1 is followed by a dot where a
// slash or quote is needed, so the match moves on to 0.1.5, which the slash and closing quote do
// follow.
struct ScanCase {
    const char* name;
    std::string listing;
    Versions expected;
};

// Expected results are those of the usual leftmost, backtracking reading of
// href=["']?.*?(\d+\.\d+\.\d+)/?["'] with non-overlapping matches.
const std::vector<ScanCase> kScanCases = {
    {"oneLinkPerLine",
     "<a href=\"1.0.6/\">1.0.6/</a>\n<a href=\"1.0.7/\">1.0.7/</a>\n"
     "<a href=\"1.0.10/\">1.0.10/</a>\n",
     {"1.0.6", "1.0.7", "1.0.10"}},
    {"letterBeforeVersion", "<a href=\"v1.0.8/\">v1.0.8/</a>", {"1.0.8"}},
    {"singleQuotes", "<a href='1.0.8/'>1.0.8/</a>", {"1.0.8"}},
    {"mixedQuotes", "href='1.0.8\"", {"1.0.8"}},
    {"unquotedValue", "<a href=1.0.8/>1.0.8/</a>", {}},
    {"unquotedValueThenQuotedAttribute", "<a href=1.0.8/ title=\"1.0.9\">", {"1.0.9"}},
    {"capitalHref", "<a HREF=\"1.0.8/\">1.0.8/</a>", {}},
    {"fourParts", "<a href=\"2.0.1.5/\">2.0.1.5/</a>", {"0.1.5"}},
    {"fourPartsNoSlash", "href=\"1.0.8.9\"", {"0.8.9"}},
    {"fiveParts", "href=\"1.2.3.4.5/\"", {"3.4.5"}},
    {"fileInsideVersionFolder", "<a href=\"1.0.8/patch_notes.txt\">notes</a>", {}},
    {"parentThenVersionOnOneLine",
     "<a href=\"../\">Parent</a> <a href=\"1.0.9/\">1.0.9/</a>",
     {"1.0.9"}},
    {"twoVersionsOnOneLine", "href=\"1.0.1\" href=\"1.0.2\"", {"1.0.1", "1.0.2"}},
    {"searchResumesAfterClosingQuote", "href=\"1.0.1/\"1.0.2/\"", {"1.0.1"}},
    {"strayVersionBetweenLinks", "href=\"1.0.8/\" 9.9.9\" href=\"2.0.0/\"", {"1.0.8", "2.0.0"}},
    {"duplicateListedOnce", "<a href=\"1.0.8/\">a</a>\n<a href=\"1.0.8/\">b</a>", {"1.0.8"}},
    {"leadingZeroIsAnotherText",
     "<a href=\"1.0.8/\">a</a>\n<a href=\"01.0.8/\">b</a>",
     {"1.0.8", "01.0.8"}},
    {"longDigitRuns", "href=\"12.34.56/\" href=\"00001.0.8/\"", {"12.34.56", "00001.0.8"}},
    {"digitsGluedToLetters", "href=\"abc123.4.5'", {"123.4.5"}},
    {"lineFeedEndsTheLink", "href=\"x\n1.0.8/\"", {}},
    {"carriageReturnDoesNot", "href=\"x\r1.0.8/\"", {"1.0.8"}},
    {"failedLinkThenNextLine", "href=\"none\"\nhref=\"1.2.3/\"", {"1.2.3"}},
    {"hrefTwiceInARow", "href=href=\"1.0.8/\" hrefhref=\"1.0.9/\"", {"1.0.8", "1.0.9"}},
    {"doubledQuote", "href=\"\"1.0.8\"", {"1.0.8"}},
    {"multiByteTextBeforeVersion", "href=\"\xc3\xa9 \xe2\x9c\x85 1.0.8/\"", {"1.0.8"}},
    {"noClosingQuote", "href=\"1.0.8/", {}},
    {"blankBeforeQuote", "href=\"1.0.8/ \"", {}},
    {"doubleSlash", "href=\"1.0.8//\"", {}},
    {"emptyPart", "href=\"1..0.8/\"", {}},
    {"hrefAtEnd", "text href=", {}},
    {"empty", "", {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScanCase; failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.name;
}

class ScanListing : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanListing, findsVersionsInFirstAppearanceOrder) {
    EXPECT_EQ(scan_listing(GetParam().listing), GetParam().expected);
}

// The case name becomes part of the test's name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ScanListing, testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns the elapsed seconds and leaves the versions in found, replacing what it held. The steady
// clock keeps a change of system time from distorting the result.
double seconds_for(const std::string& listing, Versions& found) {
    const auto start = std::chrono::steady_clock::now();
    found = scan_listing(listing);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Inputs where a backtracking matcher would restart its lazy run at every
// href= or at every digit: the scan must stay linear and finish at once.
TEST(ScanListingLarge, multiMegabyteListing_findsEveryFolder) {
    std::string listing;
    listing.reserve(5'300'000);
    std::vector<std::string> expected;
    // The row that reaches 5,000,000 bytes is the last. Splitting i over two parts makes the
    // versions all different, 1.1.234 for i = 1234, so none is dropped as a duplicate and expected
    // grows by one per row.
    for (int i = 0; listing.size() < 5'000'000; ++i) {
        const std::string version =
            "1." + std::to_string(i / 1000) + "." + std::to_string(i % 1000);
        listing += "<tr><td><a href=\"" + version + "/\">" + version +
                   "/</a></td><td>2024-01-01 10:00</td><td>-</td></tr>\n";
        expected.push_back(version);
    }
    Versions found;
    const double seconds = seconds_for(listing, found);
    EXPECT_EQ(found, expected);
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("scan of %zu bytes, %zu versions: %.1f ms\n", listing.size(), found.size(),
                seconds * 1e3);
}

TEST(ScanListingLarge, longLinesWithoutMatches_finishAtOnce) {
    const std::size_t size = 1 << 20;
    // These lines open links or begin versions without completing one: no digits, no dots, or no
    // closing quote after 1.2.3 or 1.22.333. Rereading the rest of the line from each start would
    // make the work grow with the square of its length.
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"hrefs",
         [&] {
             std::string s;
             while (s.size() < size)
                 s += "href=\"";
             return s;
         }()},
        {"digits", "href=\"" + std::string(size, '7')},
        {"almost versions",
         [&] {
             std::string s = "href=\"";
             while (s.size() < size)
                 s += "href=1.2.3.";
             return s;
         }()},
        {"dots and digits", "href='" +
                                [&] {
                                    std::string s;
                                    while (s.size() < size)
                                        s += "1.22.333.";
                                    return s;
                                }()},
    };
    for (const auto& [name, line] : inputs) {
        Versions found;
        const double seconds = seconds_for(line, found);
        std::printf("1 MiB line of %s: %.2f ms\n", name, seconds * 1e3);
        EXPECT_TRUE(found.empty()) << name;
    }
    // The same long line, closed by a version at its very end.
    Versions found;
    // The returned time is not used here. The version sits behind 1,048,576 filler characters, so
    // the scan must carry an open link across the whole line.
    seconds_for("href=\"" + std::string(size, 'x') + "1.0.8/\"", found);
    EXPECT_EQ(found, Versions{"1.0.8"});
}

} // namespace
} // namespace plotwell
