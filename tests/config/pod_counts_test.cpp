/*
 * Feeds a reader of pod count maps with values that may already be objects, JSON texts or Python
 * dictionary literals. Whatever cannot be read as a map yields an empty object instead of an
 * error, so callers get an object back in these cases. One test chains the reader to value_text,
 * because text shown in the editor has to survive being read again.
 */
#include <limits>

#include <gtest/gtest.h>

#include "config/readings.h"

namespace plotwell {
namespace {

// Members are assigned one after the other, so a repeated key would end up with its last value.
Json object(std::initializer_list<std::pair<const char*, Json>> members) {
    Json result = Json::object();
    for (const auto& [key, value] : members)
        result[key] = value;
    return result;
}

TEST(PodCounts, valueForms) {
    // The counts keep their kinds: "8" stays a text and 6 stays a number. The single-quoted row is
    // not JSON and needs the literal reading.
    const Json map = object({{"41", "8"}, {"42", 6}});
    const std::vector<std::pair<Json, Json>> cases = {
        {map, map},
        {R"({"41": "8", "42": 6})", map},
        {"{'41': '8', '42': 6}", map},
        {"[1, 2]", Json::object()},
        {"not a map", Json::object()},
        {"", Json::object()},
        {"\"{}\"", Json::object()}, // JSON text, but not an object
        {41, Json::object()},
        {nullptr, Json::object()},
        {Json::array({map}), Json::object()},
        {true, Json::object()},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(read_pod_counts(&value), expected) << value.dump();
    // A null pointer means no value at all, unlike the row above that points to a JSON null. Both
    // give an empty object.
    EXPECT_EQ(read_pod_counts(nullptr), Json::object());
}

TEST(PodCounts, literalFormKeepsOrderAndValueKinds) {
    // C++ halves the backslashes here, so the escapes in '47' reach the reader undecoded: \x41 and
    // octal \101 both become A.
    const Json text = "  { \"41\" : '8',\n '042':6, '43': -2.5, '44': True, '45': None, "
                      "'46': 'it\\'s', '47': \"a\\tb\\u00e9\\x41\\101\", '48': 1_000, "
                      "'49': 123456789012345678901234567890, '41': '9', }  ";
    const Json result = read_pod_counts(&text);
    ASSERT_TRUE(result.is_object());
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.get_ref<const Json::object_t&>())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"41", "042", "43", "44", "45", "46", "47", "48", "49"}));
    EXPECT_EQ(result["41"], "9"); // a repeated key keeps its place and takes the last value
    EXPECT_EQ(result["042"], 6);
    EXPECT_EQ(result["43"], -2.5);
    EXPECT_EQ(result["44"], true);
    EXPECT_TRUE(result["45"].is_null());
    EXPECT_EQ(result["46"], "it's");
    EXPECT_EQ(result["47"], "a\tb\xC3\xA9"
                            "AA");
    EXPECT_EQ(result["48"], 1000);
    // Thirty digits exceed 64 bits, so the number is kept digit for digit and not rounded to a
    // real.
    EXPECT_EQ(big_integer_text(result["49"]), "123456789012345678901234567890");
}

TEST(PodCounts, literalFormRejectsOtherNotation) {
    // One bad member empties the whole result; no partial map comes back. These texts are not JSON
    // either, so the JSON reading cannot rescue them.
    const std::vector<std::string> texts = {
        "{41: 8}",     // keys must be texts
        "{'41': [8]}", // nested values
        "{'41': {'a': 1}}",
        "{'41': 007}", // not a Python integer
        "{'41': 0x10}",
        "{'41': 5j}",
        "{'41': --5}",
        "{'41': -True}",
        "{'41': '8'", // unterminated
        "{'41': '8'} extra",
        "{'41' '8'}",
        "{'41': '8',,}",
        "{,}",
        "{'41': 'line\nbreak'}",
        "{'''41''': 1}",
        "{'41': true}", // JSON words are not Python literals
        "{'41': '8'} {",
        "{'41': '\\N{DIGIT EIGHT}'}",
        "{'41': '\\x4'}",
        "{'41\\",
        "{'41': 8.}x",
        "{'41': 1e}",
        "{'41': .}",
        "{'41': 1__0}",
        "{'a'}",
    };
    for (const std::string& text : texts) {
        // Conversion from std::string makes a JSON text value and parses nothing; the parsing is
        // left to the reader.
        const Json value = text;
        EXPECT_EQ(read_pod_counts(&value), Json::object()) << text;
    }
}

TEST(PodCounts, literalFormEdgeValues) {
    // Leading zeros pass in 000 because the number is zero, while 007 is refused above. A sign may
    // stand apart from its digits. In the raw piece, \d and \' keep their backslashes, so 'j'
    // joins x, \d\' and y.
    const Json text = "{'a': 8., 'b': .5, 'c': 1e3, 'd': - 4, 'e': +0, 'f': 000, 'g': '\\d', "
                      "'h': '\\ud800', 'i': 1e999, u'j': U'x' r'\\d\\'' \"y\"} # note";
    const Json result = read_pod_counts(&text);
    EXPECT_EQ(result["a"], 8.0);
    EXPECT_EQ(result["b"], 0.5);
    EXPECT_EQ(result["c"], 1000.0);
    EXPECT_EQ(result["d"], -4);
    EXPECT_EQ(result["e"], 0);
    EXPECT_EQ(result["f"], 0);
    EXPECT_EQ(result["g"], "\\d"); // an unknown escape keeps its backslash
    // A lone surrogate is encoded as three bytes, although strict UTF-8 does not allow surrogates.
    EXPECT_EQ(result["h"], "\xED\xA0\x80");
    EXPECT_EQ(result["i"], std::numeric_limits<double>::infinity());
    EXPECT_EQ(result["j"], "x\\d\\'y"); // prefixes; texts side by side join
}

TEST(PodCounts, shownMapReadsBack) {
    // The editor shows a map through value_text; that text must read back
    // to the same map.
    const Json map = object({{"41", "8"},
                             {"it's", "a \"b\" \\ \xC3\xA9\n"},
                             {"43", 2.5},
                             {"44", false},
                             {"45", nullptr}});
    // False, None and the single quotes make the shown text a Python literal, not JSON, so this
    // goes through the literal reading.
    const Json shown = value_text(map);
    EXPECT_EQ(read_pod_counts(&shown), map) << shown.get<std::string>();
}

TEST(PodCounts, arbitraryTextsNeverCrash) {
    // Every prefix of a tricky text, as a user typing it would produce.
    const std::string text = "{'4\\x41\\u00e9\\U0001F600\\7771': -1_2.5e+3_0, \"k\": 'v\\\n', }";
    // The upper bound is inclusive, so the last round reads the complete text. The text is pure
    // ASCII with escapes, so no cut splits a character.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        const Json value = text.substr(0, n);
        const Json result = read_pod_counts(&value);
        EXPECT_TRUE(result.is_object());
    }
    const Json whole = text;
    const Json result = read_pod_counts(&whole);
    ASSERT_EQ(result.size(), 2u);
    // An octal escape takes at most three digits: \777 is U+01FF and the last 1 stays a digit. The
    // value is -12.5 times 10 to the 30th.
    EXPECT_EQ(result["4A\xC3\xA9\xF0\x9F\x98\x80\xC7\xBF"
                     "1"],
              -1.25e31);
    // A backslash before a line break joins the two lines and leaves nothing in the text.
    EXPECT_EQ(result["k"], "v");
}

} // namespace
} // namespace plotwell
