/*
 * Pins down how JSON text becomes a Json value and what parse_json reports when it cannot. Tests
 * of valid input go through parse_ok, which records a failure with the parser's message; tests of
 * faulty input call parse_json directly and compare the error text. Number kinds, exact rounding,
 * lone surrogates and the order of keys are checked because a document must keep them when it is
 * read and written again.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "config/json_document.h"

namespace plotwell {
namespace {

// Reads text that should be valid. The check does not stop the test, and a failed parse returns a
// default Json, so callers that index into the result first assert its size.
Json parse_ok(std::string_view text) {
    std::string error;
    std::optional<Json> doc = parse_json(text, &error);
    EXPECT_TRUE(doc.has_value()) << text << ": " << error;
    return doc.value_or(Json());
}

// The second desk_count overwrites the value in place: 1 becomes 4 at the first position, and
// folder_name stays second.
TEST(JsonReader, duplicateKeyKeepsFirstPositionAndLastValue) {
    const Json doc = parse_ok(R"({"desk_count": 1, "folder_name": "A", "desk_count": 4})");
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc.begin().key(), "desk_count");
    EXPECT_EQ(doc["desk_count"], 4);
    EXPECT_EQ(std::next(doc.begin()).key(), "folder_name");
}

TEST(JsonReader, duplicateKeysInLargeObject) {
    // Large objects use an index for duplicates; the rule must be the same.
    std::string text = "{";
    // Every member ends in a comma and a blank, so the two duplicates can be appended directly.
    for (int i = 0; i < 40; ++i)
        text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"k3\": \"last\", \"k39\": null}";
    const Json doc = parse_ok(text);
    // The text holds 42 members, and two of them repeat earlier keys.
    ASSERT_EQ(doc.size(), 40u);
    EXPECT_EQ(doc["k3"], "last");
    EXPECT_TRUE(doc["k39"].is_null());
    // Had the repeat been stored as a new member, or moved, k3 would no longer be at offset 3.
    EXPECT_EQ(std::next(doc.begin(), 3).key(), "k3");
    EXPECT_EQ(std::prev(doc.end()).key(), "k39");
}

TEST(JsonReader, numbersKeepIntegerOrRealKind) {
    // The checks below go by position in this array. A fraction or an exponent makes a number
    // real, even when its value is whole, as in 8.0. Exponents out of range are no error: 1e999
    // gives infinity and 1e-999 gives zero.
    const Json doc = parse_ok(R"([8, 8.0, 1e3, 1E-3, -0, -0.0, 1.5e+2, 0, 1e999, -1e999, 1e-999,
        9223372036854775807, -9223372036854775808, 9223372036854775808,
        -123456789012345678901234567890, NaN, Infinity, -Infinity])");
    ASSERT_EQ(doc.size(), 18u);
    EXPECT_TRUE(doc[0].is_number_integer());
    EXPECT_TRUE(doc[1].is_number_float());
    EXPECT_EQ(doc[2].get<double>(), 1000.0);
    EXPECT_EQ(doc[3].get<double>(), 0.001);
    // Without a fraction or exponent, -0 is an integer and loses its sign.
    EXPECT_TRUE(doc[4].is_number_integer());
    EXPECT_EQ(doc[4], 0);
    // Comparing with 0.0 would not show the sign, because -0.0 == 0.0 is true.
    EXPECT_TRUE(std::signbit(doc[5].get<double>()));
    EXPECT_EQ(doc[6].get<double>(), 150.0);
    EXPECT_EQ(doc[8].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(doc[9].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(doc[10].get<double>(), 0.0);
    EXPECT_EQ(doc[11].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(doc[12].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    // One above the int64 maximum. It would fit an unsigned 64-bit integer, but the reader still
    // keeps it as digits, so big_integer_text returns them.
    EXPECT_EQ(big_integer_text(doc[13]), "9223372036854775808");
    EXPECT_EQ(big_integer_text(doc[14]), "-123456789012345678901234567890");
    EXPECT_TRUE(std::isnan(doc[15].get<double>()));
    EXPECT_EQ(doc[16].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(doc[17].get<double>(), -std::numeric_limits<double>::infinity());
    // An integer that fits int64 is not a big integer, so there is no text to return.
    EXPECT_EQ(big_integer_text(doc[0]), std::nullopt);
}

TEST(JsonReader, realsAreCorrectlyRounded) {
    // Halfway and long-mantissa cases that naive conversions get wrong.
    EXPECT_EQ(parse_ok("0.1").get<double>(), 0.1);
    // Just below the smallest normal double, where the result is subnormal and has less precision.
    EXPECT_EQ(parse_ok("2.2250738585072011e-308").get<double>(), 2.2250738585072011e-308);
    // This is 2^53 + 1, exactly halfway between two doubles; the tie goes to the even one, 2^53.
    EXPECT_EQ(parse_ok("9007199254740993.0").get<double>(), 9007199254740992.0);
    // The final 6 puts the text just above the midpoint between 1 and the next double, so it must
    // round up. A reader that dropped the last digits would see a tie and return 1.0.
    EXPECT_EQ(parse_ok("1.00000000000000011102230246251565404236316680908203126").get<double>(),
              1.0000000000000002);
}

TEST(JsonReader, stringEscapes) {
    // In a raw string the backslashes reach the parser unchanged. A high and a low surrogate
    // escape in sequence join into one four-byte character; a surrogate without its partner is
    // kept as three bytes of its own.
    const Json doc = parse_ok(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u20AC", "\ud83d\ude00",
        "\ud800", "\udc00x", "\ud800\u0041", "\ud800\ud800\udc00", "raw é"])");
    EXPECT_EQ(doc[0], "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(doc[1], "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(doc[2], "\xF0\x9F\x98\x80");
    EXPECT_EQ(doc[3], "\xED\xA0\x80");  // lone high surrogate
    EXPECT_EQ(doc[4], "\xED\xB0\x80x"); // lone low surrogate
    // The literal is split because A is a hex digit and would otherwise be taken into the \x80
    // escape.
    EXPECT_EQ(doc[5], "\xED\xA0\x80"
                      "A"); // high surrogate not followed by a low one
    EXPECT_EQ(doc[6], "\xED\xA0\x80\xF0\x90\x80\x80");
    EXPECT_EQ(doc[7], "raw \xC3\xA9");
}

// Reader and writer must agree on the three-byte form of a lone surrogate, or the text would
// change on saving.
TEST(JsonReader, loneSurrogateEscapesSurviveRoundTrip) {
    const std::string text = R"(["\ud800", "a\udfffb", "\ud83d\ude00"])";
    const Json doc = parse_ok(text);
    EXPECT_EQ(dump_json(doc), "[\n    \"\\ud800\",\n    \"a\\udfffb\",\n    \"\\ud83d\\ude00\"\n]");
}

struct ErrorCase {
    std::string text;
    std::string error;
};

TEST(JsonReader, failuresDescribeFaultAndPosition) {
    const std::vector<ErrorCase> cases = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"   ", "Expecting value: line 1 column 4 (char 3)"},
        {"\xEF\xBB\xBF{}",
         "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
        {"{", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"[", "Expecting value: line 1 column 2 (char 1)"},
        {R"({"a" 1})", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {R"({"a": })", "Expecting value: line 1 column 7 (char 6)"},
        {R"({"a": 1,})",
         "Expecting property name enclosed in double quotes: line 1 column 9 (char 8)"},
        {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
        {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
        {R"({"a": 1}x)", "Extra data: line 1 column 9 (char 8)"},
        {R"({"a": 1} {})", "Extra data: line 1 column 10 (char 9)"},
        {"{1: 2}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"\"\\", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {R"("a\x")", "Invalid \\escape: line 1 column 3 (char 2)"},
        {R"("\u12G4")", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {R"("\u12")", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"nul", "Expecting value: line 1 column 1 (char 0)"},
        {"-", "Expecting value: line 1 column 1 (char 0)"},
        {"01", "Extra data: line 1 column 2 (char 1)"},
        {"1.", "Extra data: line 1 column 2 (char 1)"},
        {"1e", "Extra data: line 1 column 2 (char 1)"},
        {"-Infinityx", "Extra data: line 1 column 10 (char 9)"},
        {"{\n  \"a\": 1\n  \"b\": 2\n}", "Expecting ',' delimiter: line 3 column 3 (char 13)"},
        // Columns and offsets count characters, not bytes.
        {"{\"\xC3\xA9\": 1 x}", "Expecting ',' delimiter: line 1 column 9 (char 8)"},
        {"[1, 2", "Expecting ',' delimiter: line 1 column 6 (char 5)"},
        {"{\"a\":1}\n\n  ]", "Extra data: line 3 column 3 (char 11)"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_json(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Nesting is limited to 512 levels. The 513th bracket is refused at offset 512, before the depth
// of the input can exhaust the stack.
TEST(JsonReader, deepNestingFailsWithoutCrashing) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string error;
    EXPECT_FALSE(parse_json(deep, &error).has_value());
    // Just the position is compared, so the wording before it may change.
    EXPECT_NE(error.find("line 1 column 513 (char 512)"), std::string::npos) << error;

    const std::string allowed = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(parse_json(allowed).has_value());
}

} // namespace
} // namespace plotwell
