/*
 * Checks the UTF-8 validation and the repair built around the same rules. Two functions describe
 * the first bad place in different words and return nothing for well-formed text, while the third
 * returns the text with replacement characters. Overlong forms, surrogates and values above
 * U+10FFFF count as malformed. The tests also tie the functions together: text rejected by one
 * description is rejected by the other, and repaired text passes validation.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace plotwell {
namespace {

TEST(Utf8PositionError, acceptsWellFormedText) {
    for (const std::string& text : {
             // The last entry gives its length, 12, because construction from a plain literal
             // would stop at the NUL.
             std::string(""),
             std::string("plain ascii, long enough to pass the eight-byte blocks"),
             std::string("caf\xc3\xa9 \xe2\x9c\x85 \xf0\x9f\x98\x80"),
             std::string("\xef\xbb\xbf"
                         "bom kept as text"),
             std::string("\xed\x9f\xbf \xee\x80\x80 \xf4\x8f\xbf\xbf"), // U+D7FF, U+E000, U+10FFFF
             std::string("nul \0 inside", 12),
         })
        EXPECT_EQ(utf8::position_error(text), std::nullopt) << text;
}

TEST(Utf8PositionError, rejectsMalformedTextAtFirstBadByte) {
    struct Case {
        std::string bytes;
        const char* description;
    };
    // Some lead bytes narrow the range of the second byte: 0xe0 needs at least 0xa0, 0xed at most
    // 0x9f and 0xf4 at most 0x8f. Breaking that range is a continuation error reported at the lead
    // byte, while 0xc0 and 0xf5 can start nothing. The ten digits in the last row put the bad byte
    // beyond a first block of eight.
    const Case cases[] = {
        {"abc\xff", "invalid UTF-8: byte 0xff at position 3: invalid start byte"},
        {"\x80 lone continuation", "invalid UTF-8: byte 0x80 at position 0: invalid start byte"},
        {"\xc0\xaf", "invalid UTF-8: byte 0xc0 at position 0: invalid start byte"}, // overlong /
        {"\xe0\x80\xaf", "invalid UTF-8: byte 0xe0 at position 0: invalid continuation byte"},
        {"\xed\xa0\x80", "invalid UTF-8: byte 0xed at position 0: invalid continuation byte"},
        {"\xf4\x90\x80\x80", "invalid UTF-8: byte 0xf4 at position 0: invalid continuation byte"},
        {"\xf5\x80\x80\x80", "invalid UTF-8: byte 0xf5 at position 0: invalid start byte"},
        {"ok \xe2\x9c", "invalid UTF-8: byte 0xe2 at position 3: unexpected end of data"},
        {"0123456789\xe2\x41",
         "invalid UTF-8: byte 0xe2 at position 10: invalid continuation byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8::position_error(c.bytes), std::string(c.description));
}

// One check behind both descriptions: where it fails, and how far the bad
// sequence went, in the codec's words used for config.json and barcodes.
TEST(Utf8ValidationError, namesTheBadBytesInCodecWords) {
    struct Case {
        std::string bytes;
        const char* description;
    };
    // The range covers the bytes that still fitted. In "ok \xe2\x9c" these are 3 and 4, and in the
    // last row three bytes fit before 0x41 breaks the sequence. After 0xed the byte 0xa0 is
    // already wrong, so a single position is named.
    const Case cases[] = {
        {"abc\xff", "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte"},
        {"\xed\xa0\x80",
         "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
        {"ok \xe2\x9c", "'utf-8' codec can't decode bytes in position 3-4: unexpected end of data"},
        {"\xf0\x9f\x98\x41",
         "'utf-8' codec can't decode bytes in position 0-2: invalid continuation byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::validation_error(c.bytes), std::string(c.description));
        EXPECT_NE(utf8::position_error(c.bytes), std::nullopt);
    }
    EXPECT_EQ(utf8::validation_error("caf\xc3\xa9"), std::nullopt);
}

// Files that promise UTF-8 get U+FFFD for each byte that belongs to no
// well-formed sequence; what is well-formed around it stays as it was.
TEST(Utf8Repaired, replacesEachStrayByteAndKeepsTheRest) {
    const std::string r = "\xef\xbf\xbd"; // U+FFFD
    struct Case {
        const char* what;
        std::string bytes;
        std::string repaired;
    };
    // The number of marks depends on the sequence: the three bytes of the encoded surrogate become
    // one, while the two bytes of the truncated and the overlong form become two. Literals are
    // split where the next letter is a hexadecimal digit, since "\xffb" would be read as one
    // escape.
    const Case cases[] = {
        {"valid text", "caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"stray byte",
         "a\xff"
         "b",
         "a" + r + "b"},
        {"encoded surrogate",
         "a\xed\xa0\x80"
         "b",
         "a" + r + "b"},
        {"truncated at the end", "ok \xe2\x9c", "ok " + r + r},
        {"lead byte before a plain one",
         "\xc3"
         "A",
         r + "A"},
        {"overlong form", "\xc0\xaf", r + r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::repaired(c.bytes), c.repaired) << c.what;
        EXPECT_EQ(utf8::validation_error(utf8::repaired(c.bytes)), std::nullopt) << c.what;
    }
}

} // namespace
} // namespace plotwell
