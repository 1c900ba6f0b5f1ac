/*
 * Fixes the exact text dump_json produces, so that a saved document has a stable form. Scalars and
 * strings are compared through tables of values and expected output; the later tests cover
 * indentation and the order of keys. The output is pure ASCII, and reals are written with the
 * shortest digits that read back as the same double.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "config/json_document.h"

namespace plotwell {
namespace {

// The name appears in the failure message, because the expected text alone may not tell which rule
// broke.
struct WriterCase {
    const char* name;
    Json value;
    std::string expected;
};

TEST(JsonWriter, scalarsMatchReferenceForm) {
    const double inf = std::numeric_limits<double>::infinity();
    // Reals use fixed form from 0.0001 up to, but not including, 1e16: 1234567890123456.0 is
    // written out, while 1e16 becomes 1e+16. The exponent has a sign and at least two digits, as
    // in 1e-05. A whole real keeps its .0, since without it the reader would take 8.0 back as an
    // integer.
    const std::vector<WriterCase> cases = {
        {"whole real keeps .0", 8.0, "8.0"},
        {"short real", 2.5, "2.5"},
        {"small real in exponent form", 1e-05, "1e-05"},
        {"smallest fixed form", 0.0001, "0.0001"},
        {"exponent from 1e16", 1e16, "1e+16"},
        {"largest fixed form", 1234567890123456.0, "1234567890123456.0"},
        {"rounded in exponent form", 123456789012345678.0, "1.2345678901234568e+17"},
        {"three digit exponent", 1.5e300, "1.5e+300"},
        {"negative small", -1.5e-7, "-1.5e-07"},
        {"negative zero", -0.0, "-0.0"},
        {"zero", 0.0, "0.0"},
        {"shortest round trip", 0.1 + 0.2, "0.30000000000000004"},
        {"subnormal", 5e-324, "5e-324"},
        {"largest real", 1.7976931348623157e308, "1.7976931348623157e+308"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"infinity", inf, "Infinity"},
        {"negative infinity", -inf, "-Infinity"},
        {"integer", 42, "42"},
        {"negative integer", -7, "-7"},
        {"int64 minimum", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {"uint64 maximum", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"big integer kept", make_big_integer("-123456789012345678901234567890"),
         "-123456789012345678901234567890"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"null", nullptr, "null"},
        {"empty object", Json::object(), "{}"},
        {"empty array", Json::array(), "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump_json(c.value), c.expected) << c.name;
}

TEST(JsonWriter, textsUseAsciiEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Caf\xC3\xA9", R"("Caf\u00e9")"},
        {"a\tb", R"("a\tb")"},
        {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
        {"\xC2\x80\xE2\x80\xA8", R"("\u0080\u2028")"},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"}, // above U+FFFF: surrogate pair
        {"\xED\xA0\x80", R"("\ud800")"},           // lone surrogate survives
        {"\xFF", R"("\ufffd")"},                   // a stray byte cannot be kept
        {"", R"("")"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(dump_json(Json(text)), expected) << expected;
}

// Blanks grow with depth: members of the outer object get 4, elements of d get 8, and those of the
// inner array 12. Empty containers stay on one line at any of these depths, and no line break
// follows the last brace.
TEST(JsonWriter, nestedLayoutIsFourBlanksPerLevel) {
    Json doc = Json::object();
    doc["a"] = "x";
    doc["b"] = Json::array();
    doc["c"] = Json::object();
    // Arrays are built with Json::array to leave no doubt, while the braced pair of "x" and null
    // becomes an object with one member.
    doc["d"] = Json::array({1, Json::array({2, Json::object()}), Json({{"x", nullptr}})});
    doc["e"] = true;
    EXPECT_EQ(dump_json(doc), "{\n"
                              "    \"a\": \"x\",\n"
                              "    \"b\": [],\n"
                              "    \"c\": {},\n"
                              "    \"d\": [\n"
                              "        1,\n"
                              "        [\n"
                              "            2,\n"
                              "            {}\n"
                              "        ],\n"
                              "        {\n"
                              "            \"x\": null\n"
                              "        }\n"
                              "    ],\n"
                              "    \"e\": true\n"
                              "}");
}

// The z key is inserted before the a key, so sorted output would fail here.
TEST(JsonWriter, keysAreEscapedAndKeepTheirOrder) {
    Json doc = Json::object();
    doc["z\xC3\xA9"] = 1;
    doc["a\"b"] = 2;
    EXPECT_EQ(dump_json(doc), "{\n    \"z\\u00e9\": 1,\n    \"a\\\"b\": 2\n}");
}

} // namespace
} // namespace plotwell
