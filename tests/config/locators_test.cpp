/*
 * Covers the arithmetic behind desk letters and pod numbers. Letters come from an index or a
 * count; locators are split into a prefix and trailing digits, and two of them expand into a range
 * whose ids are padded to the width of the start. Both limits of int64 are tried throughout, since
 * simple steps such as negating, subtracting one or counting a range overflow there. Text without
 * a pod number gives an empty optional, whereas a number too large to hold throws.
 */
#include <limits>

#include <gtest/gtest.h>

#include "config/locators.h"

namespace plotwell {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(Locators, indexToLetters) {
    // The letters have no zero digit: after Z at 25 comes AA at 26, and the two-letter names end
    // at 25 + 26 * 26 = 701. A negative index gives one letter, by its remainder brought into 0 to
    // 25: -1 gives 25, Z; -26 gives 0, A; and kMin gives 18, S.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "A"},        {1, "B"},     {7, "H"},     {25, "Z"},
        {26, "AA"},      {27, "AB"},   {51, "AZ"},   {52, "BA"},
        {701, "ZZ"},     {702, "AAA"}, {703, "AAB"}, {18277, "ZZZ"},
        {18278, "AAAA"}, {-1, "Z"},    {-26, "A"},   {kMax, "CRPXNLSKVLJFHH"},
        {kMin, "S"},
    };
    for (const auto& [index, letters] : cases)
        EXPECT_EQ(index_to_letters(index), letters) << index;
}

TEST(Locators, lastLetterOfCount) {
    // The last letter for a count is the one at index count - 1, so 27 desks end at index 26, AA.
    // Counts below 1 have no last letter; they must be caught before the subtraction, which would
    // overflow for kMin.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {1, "A"},
        {2, "B"},
        {8, "H"},
        {26, "Z"},
        {27, "AA"},
        {52, "AZ"},
        {53, "BA"},
        {702, "ZZ"},
        {703, "AAA"},
        {0, ""},
        {-5, ""},
        {kMin, ""},
        {kMax, "CRPXNLSKVLJFHG"},
    };
    for (const auto& [count, letters] : cases)
        EXPECT_EQ(letters_for_count(count), letters) << count;
}

TEST(Locators, podSizeHint) {
    // Blanks around the number are ignored. A readable count below 1 still gives a hint, with
    // nothing after the dash, while text that is not a whole number gives no hint.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"8", "(A-H)"}, {"27", "(A-AA)"}, {" 8 ", "(A-H)"}, {"0", "(A-)"},
        {"-3", "(A-)"}, {"", ""},         {"8.5", ""},      {"abc", ""},
    };
    for (const auto& [text, hint] : cases)
        EXPECT_EQ(pod_size_hint(text), hint) << "'" << text << "'";
}

TEST(Locators, splitLocator) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::string>> split;
    };
    using P = std::pair<std::string, std::string>;
    // The digits are the last unbroken run, kept as text so that leading zeros survive: "A1B2"
    // gives "A1B" and "2". White space is dropped at the end, but a line break inside the prefix
    // refuses the whole text. The prefix may be empty. The literal with \xA9 is split from "7",
    // which would otherwise count as part of the hex escape.
    const std::vector<Case> cases = {
        {"ABC.01.E.41", P{"ABC.01.E.", "41"}},
        {"ABC.01.E.41  \t", P{"ABC.01.E.", "41"}},
        {"ABC.01.E.41\n", P{"ABC.01.E.", "41"}},
        {"ABC.01.E.41\xC2\xA0\x0b", P{"ABC.01.E.", "41"}}, // Unicode white space at the end
        {"ABC.01.E.041", P{"ABC.01.E.", "041"}},
        {"A1B2", P{"A1B", "2"}},
        {"41", P{"", "41"}},
        {"12 34", P{"12 ", "34"}},
        {"\xC3\xA9"
         "7",
         P{"\xC3\xA9", "7"}},
        {"ABC.01.E", std::nullopt},
        {"ABC.01.E.41A", std::nullopt},
        {"ABC\n.01.E.41", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto split = split_locator(c.text);
        // This must stop the test on a mismatch, because the checks below read c.split once split
        // holds a value.
        ASSERT_EQ(split.has_value(), c.split.has_value()) << c.text;
        if (split) {
            EXPECT_EQ(split->prefix, c.split->first) << c.text;
            EXPECT_EQ(split->digits, c.split->second) << c.text;
        }
    }
}

TEST(Locators, formatPodId) {
    // The width is a minimum that includes the minus sign, so -5 at width 3 gets one zero: "-05".
    // kMin is tried because its positive counterpart does not fit int64.
    EXPECT_EQ(format_pod_id(41, 2), "41");
    EXPECT_EQ(format_pod_id(41, 3), "041");
    EXPECT_EQ(format_pod_id(101, 2), "101"); // never cut
    EXPECT_EQ(format_pod_id(0, 0), "0");
    EXPECT_EQ(format_pod_id(-5, 3), "-05");
    EXPECT_EQ(format_pod_id(kMin, 2), "-9223372036854775808");
    EXPECT_EQ(format_pod_id(kMax, 21), "009223372036854775807");
}

// Lists the ids from first to last, both included; a backward range gives none. The last number
// must be below kMax, as the increment after it would overflow.
std::vector<std::string> pod_ids(const PodRange& range) {
    std::vector<std::string> ids;
    for (std::int64_t n = range.first; n <= range.last; ++n)
        ids.push_back(range.pod_id(n));
    return ids;
}

TEST(Locators, expandPodRange) {
    using Ids = std::vector<std::string>;
    // The width comes from the start locator alone: "041" to "43" gives three digits throughout,
    // and "9" to "11" grows to two by itself. A backward range is still a valid result, just an
    // empty one.
    const std::vector<std::tuple<std::string, std::string, Ids>> cases = {
        {"ABC.01.E.41", "ABC.01.E.44", {"41", "42", "43", "44"}},
        {"ABC.01.E.041", "ABC.01.E.43", {"041", "042", "043"}},
        {"ABC.01.E.9", "ABC.01.E.11", {"9", "10", "11"}},
        {"ABC.01.E.08", "ABC.01.E.10", {"08", "09", "10"}},
        {"ABC.01.E.98", "ABC.01.E.101", {"98", "99", "100", "101"}},
        {"ABC.01.E.44", "ABC.01.E.41", {}},
        {"ABC.01.E.41", "ABC.01.E.41", {"41"}},
    };
    for (const auto& [start, end, ids] : cases) {
        const auto range = expand_pod_range(start, end);
        ASSERT_TRUE(range.has_value()) << start << " " << end;
        EXPECT_EQ(pod_ids(*range), ids) << start << " " << end;
        EXPECT_EQ(range->size(), static_cast<std::int64_t>(ids.size()));
        EXPECT_EQ(range->empty(), ids.empty());
    }
    // Differing prefixes are not refused here. Both are kept for the caller to compare, the size
    // comes from the numbers alone, 141 - 41 + 1 = 101, and base_locator uses the start's prefix.
    const auto range = expand_pod_range("ABC.01.E.41", "XYZ.01.E.141");
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->size(), 101);
    EXPECT_EQ(range->start_prefix, "ABC.01.E.");
    EXPECT_EQ(range->end_prefix, "XYZ.01.E.");
    EXPECT_EQ(range->base_locator(41), "ABC.01.E.41");
    EXPECT_EQ(range->width, 2u);

    EXPECT_FALSE(expand_pod_range("ABC.01.E", "ABC.01.E.44").has_value());
    EXPECT_FALSE(expand_pod_range("ABC.01.E.41", "ABC.01.E.44A").has_value());
}

TEST(Locators, hugePodNumbers) {
    // Leading zeros do not count towards overflow, but they do set the width of the ids.
    const auto leading_zeros = expand_pod_range("P.00000000000000000000041", "P.42");
    ASSERT_TRUE(leading_zeros.has_value());
    EXPECT_EQ(leading_zeros->first, 41);
    EXPECT_EQ(leading_zeros->pod_id(41), "00000000000000000000041");

    // From 0 to kMax there are kMax + 1 numbers, one more than the size can express. Starting at 1
    // gives exactly kMax, so both ranges report the same size.
    const auto full = expand_pod_range("P.0", "P.9223372036854775807");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), kMax); // saturates instead of overflowing
    EXPECT_EQ(expand_pod_range("P.1", "P.9223372036854775807")->size(), kMax);

    // One above kMax. The exception keeps a number that is too large apart from text that has
    // none, and the next line shows the same for the start.
    EXPECT_THROW(expand_pod_range("P.1", "P.9223372036854775808"), PodNumberOverflow);
    EXPECT_THROW(expand_pod_range("P.99999999999999999999999", "P.1"), PodNumberOverflow);
}

} // namespace
} // namespace plotwell
