/*
 * Pins how loosely typed configuration values are read as integers, reals and flags, and how they
 * are shown as text. The number readers return an empty optional for what they cannot read, so a
 * caller can tell that from zero. The flag reader gives a plain yes or no for any kind of value
 * tried here. Shown text follows Python's spelling.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "config/readings.h"

namespace plotwell {
namespace {

TEST(Readings, integerReadingOfValues) {
    // Reals are cut toward zero, so -7.9 gives -7 and -0.5 gives 0. The range check is lopsided:
    // -2^63 is an exact double and fits, while the largest integer has no exact double and its
    // neighbour 2^63 is out of range.
    const std::vector<std::pair<Json, std::optional<std::int64_t>>> cases = {
        {8, 8},
        {true, 1},
        {false, 0},
        {7.9, 7},
        {-7.9, -7},
        {-0.5, 0},
        {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {9223372036854775807.0, std::nullopt}, // rounds up to 2^63
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {make_big_integer("123456789012345678901234567890"), std::nullopt},
        {nullptr, std::nullopt},
        {Json::object(), std::nullopt},
        {Json::array({1}), std::nullopt},
        {" 12 ", 12},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(read_int(value), expected) << value.dump();
}

TEST(Readings, integerReadingOfTexts) {
    // An underscore needs a digit on both sides. The sign takes part in the range check, since
    // 9223372036854775808 fits only with a minus. "12.0" is refused as text, although a real value
    // would be cut to an integer.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"8", 8},
        {" 12\t\n", 12},
        {"\xC2\xA0"
         "5\xE2\x80\x83",
         5}, // no-break space and em space count as white space
        {"\x1c"
         "7",
         std::nullopt}, // ASCII separators are no white space to a number
        {"+3", 3},
        {"-3", -3},
        {"007", 7},
        {"1_000", 1000},
        {"-0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"1__0", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"+_1", std::nullopt},
        {"12.0", std::nullopt},
        {"0x10", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"1 2", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_int_text(text), expected) << "'" << text << "'";
}

TEST(Readings, realReadingOfTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers out of range are still read: 1e999 becomes infinity and 1e-999 becomes zero. One
    // side of the point may lack digits, but not both. Hexadecimal reals, which strtod would
    // accept, are refused.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"2.5", 2.5},
        {"5.", 5.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {" -1.5E-2 ", -0.015},
        {"+7", 7.0},
        {"1_000.5", 1000.5},
        {"1e1_0", 1e10},
        {"inf", inf},
        {"-Infinity", -inf},
        {"iNF", inf},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-999", 0.0},
        {"1e", std::nullopt},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"1._5", std::nullopt},
        {"_1.0", std::nullopt},
        {"1.5.2", std::nullopt},
        {"infinit", std::nullopt},
        {"e5", std::nullopt},
        {"0x1p3", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_real_text(text), expected) << "'" << text << "'";
    // NaN is unequal to itself, so it cannot be a row in the table above.
    const auto nan = read_real_text(" NaN ");
    // This has to stop the test, because reading an empty optional below would be undefined
    // behaviour.
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(Readings, flagReading) {
    // Numbers count as set when they differ from zero, so NaN is true and -0.0 is false. Arrays
    // and objects count by size, so an array holding just 0 is true.
    const std::vector<std::pair<Json, bool>> cases = {
        {true, true},
        {1, true},
        {2.5, true},
        {"no", true},
        {"false", true}, // a text counts by its length alone
        {Json::array({0}), true},
        {Json({{"a", 0}}), true},
        {std::numeric_limits<double>::quiet_NaN(), true},
        {make_big_integer("99999999999999999999"), true},
        {false, false},
        {0, false},
        {0.0, false},
        {-0.0, false},
        {"", false},
        {nullptr, false},
        {Json::array(), false},
        {Json::object(), false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(read_flag(&value), expected) << value.dump();
    // A missing value reads as false.
    EXPECT_FALSE(read_flag(nullptr));
}

TEST(Readings, valueTextAsTheEditorShowsIt) {
    Json map = Json::object();
    map["41"] = "8";
    map["42"] = 6;
    // A text on its own is shown bare, but inside an array or object it is quoted. Single quotes
    // are used unless the text holds a single quote and no double one; with both, the single quote
    // is escaped. Whole reals keep ".0", so 8.0 stays distinct from 8. Control characters, the
    // no-break space and U+2028 are escaped, while é and the emoji stay as they are.
    const std::vector<std::pair<Json, std::string>> cases = {
        {8, "8"},
        {-12, "-12"},
        {8.0, "8.0"},
        {2.5, "2.5"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {"text with 'quotes'", "text with 'quotes'"},
        {true, "True"},
        {false, "False"},
        {nullptr, "None"},
        {make_big_integer("123456789012345678901"), "123456789012345678901"},
        {map, "{'41': '8', '42': 6}"},
        {Json::array({1, 2.0, "it's", nullptr, true}), "[1, 2.0, \"it's\", None, True]"},
        {Json::array({"a\\b\n\t\x01\xC3\xA9\xC2\xA0\xE2\x80\xA8\xF0\x9F\x98\x80"}),
         "['a\\\\b\\n\\t\\x01\xC3\xA9\\xa0\\u2028\xF0\x9F\x98\x80']"},
        {Json::array({"both ' and \""}), "['both \\' and \"']"},
        {Json::object(), "{}"},
        {Json::array(), "[]"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(value_text(value), expected) << value.dump();
}

} // namespace
} // namespace plotwell
