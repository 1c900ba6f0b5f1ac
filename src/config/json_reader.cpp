// The config.json reader: a recursive-descent parser of JSON plus the bare
// words NaN, Infinity and -Infinity, whose errors name the fault and its
// place ("Expecting value: line 1 column 1 (char 0)").

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "config/json_document.h"
#include "config/real_text.h"

namespace plotwell {

namespace {

// Bounds the recursion, so deep nesting ends in an error instead of exhausting the stack. The
// outermost container has depth 1: 512 nested arrays parse, and the 513th opening bracket fails.
constexpr int kMaxDepth = 512;

// Fewer members than this are checked for duplicates by a linear search.
constexpr std::size_t kIndexedObjectSize = 16;

// Thrown by the parser and turned into text only in parse_json. It does not derive from
// std::exception, so it needs a catch clause of its own. `message` is not owned and must point to
// a string literal.
struct ParseError {
    const char* message;
    std::size_t offset; // byte offset in the text
};

// Only the four blanks JSON allows between tokens; the wider set of utf8::is_space would accept
// text that is not JSON.
bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works directly on the text without a token stage. Each parse method takes the index of its first
// character and moves it just past what it consumed; faults leave by exception. The parser holds
// only a view, so the text must outlive it.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Json parse_document() {
        std::size_t idx = skip_ws(0);
        Json value = parse_value(idx, 0);
        idx = skip_ws(idx);
        // One document must fill the whole text; only blanks may follow the value.
        if (idx != s_.size())
            throw ParseError{"Extra data", idx};
        return value;
    }

private:
    std::string_view s_;

    std::size_t skip_ws(std::size_t idx) const {
        while (idx < s_.size() && is_ws(s_[idx]))
            ++idx;
        return idx;
    }

    bool matches(std::size_t idx, std::string_view word) const {
        // substr stops at the end of the text, so a word cut short compares unequal instead of
        // being read past the end. Only a prefix is compared: in "nullx" the null is accepted and
        // the x is reported by whoever reads on.
        return s_.substr(idx, word.size()) == word;
    }

    // Parses the value at `idx`; on return `idx` is just past it.
    Json parse_value(std::size_t& idx, int depth) {
        if (idx >= s_.size())
            throw ParseError{"Expecting value", idx};
        switch (s_[idx]) {
        case '"': {
            std::string text = parse_string(idx);
            return Json(std::move(text));
        }
        case '{':
            return parse_object(idx, depth + 1);
        case '[':
            return parse_array(idx, depth + 1);
        case 'n':
            if (matches(idx, "null")) {
                idx += 4;
                return Json(nullptr);
            }
            break;
        case 't':
            if (matches(idx, "true")) {
                idx += 4;
                return Json(true);
            }
            break;
        case 'f':
            if (matches(idx, "false")) {
                idx += 5;
                return Json(false);
            }
            break;
        case 'N':
            if (matches(idx, "NaN")) {
                idx += 3;
                return Json(std::numeric_limits<double>::quiet_NaN());
            }
            break;
        case 'I':
            if (matches(idx, "Infinity")) {
                idx += 8;
                return Json(std::numeric_limits<double>::infinity());
            }
            break;
        // The long word is tried first; any other text with a minus sign, such as -5, goes on to
        // parse_number.
        case '-':
            if (matches(idx, "-Infinity")) {
                idx += 9;
                return Json(-std::numeric_limits<double>::infinity());
            }
            break;
        default:
            break;
        }
        // Misspelt words also end up here. "nul" starts with neither a digit nor a minus sign, so
        // parse_number reports "Expecting value" at its first letter.
        return parse_number(idx);
    }

    Json parse_number(std::size_t& idx) {
        const std::size_t start = idx;
        std::size_t i = idx;
        if (i < s_.size() && s_[i] == '-')
            ++i;
        // A leading zero stands alone: "012" reads as 0 and stops before the 1, which the caller
        // then reports, at top level as "Extra data" at char 1.
        if (i < s_.size() && s_[i] >= '1' && s_[i] <= '9') {
            while (i < s_.size() && is_digit(s_[i]))
                ++i;
        } else if (i < s_.size() && s_[i] == '0') {
            ++i;
        } else {
            throw ParseError{"Expecting value", start};
        }
        bool is_real = false;
        // The point is taken only with a digit behind it. In "1." the number ends before the
        // point, and the point becomes the caller's fault to report.
        if (i + 1 < s_.size() && s_[i] == '.' && is_digit(s_[i + 1])) {
            is_real = true;
            i += 2;
            while (i < s_.size() && is_digit(s_[i]))
                ++i;
        }
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-'))
                ++j;
            const std::size_t digits = j;
            while (j < s_.size() && is_digit(s_[j]))
                ++j;
            // An exponent counts only if it has digits. For "1e+" `i` stays at the e, so the value
            // is the integer 1 and the rest is left unread.
            if (j > digits) {
                is_real = true;
                i = j;
            }
        }
        idx = i;
        const std::string_view number = s_.substr(start, i - start);
        if (is_real)
            return Json(decimal_to_double(number));
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // Fails for integers outside the signed 64-bit range: 9223372036854775807 is stored as a
        // number, while 9223372036854775808 goes on to make_big_integer with its digits intact.
        if (ec == std::errc() && end == number.data() + number.size())
            return Json(value);
        return make_big_integer(number);
    }

    // Does no bounds check: the caller must make sure that four bytes exist from `at`. A bad digit
    // is reported at `error_at`, the place of the u, not at the digit itself.
    std::uint32_t read_hex4(std::size_t at, std::size_t error_at) const {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int h = hex_value(s_[at + k]);
            if (h < 0)
                throw ParseError{"Invalid \\uXXXX escape", error_at};
            value = (value << 4) | static_cast<std::uint32_t>(h);
        }
        return value;
    }

    // `idx` is at the opening quote; on return it is past the closing quote.
    std::string parse_string(std::size_t& idx) {
        const std::size_t begin = idx;
        std::size_t end = idx + 1;
        std::string out;
        // Each round copies one run of plain characters and then handles the quote or escape that
        // ended it. `end` marks the first byte not yet consumed.
        while (true) {
            std::size_t next = end;
            char c = 0;
            for (; next < s_.size(); ++next) {
                c = s_[next];
                if (c == '"' || c == '\\')
                    break;
                // The cast matters where char is signed: bytes of multi-byte UTF-8 sequences would
                // be negative there and be rejected as control characters.
                if (static_cast<unsigned char>(c) < 0x20)
                    throw ParseError{"Invalid control character at", next};
            }
            if (next == s_.size())
                throw ParseError{"Unterminated string starting at", begin};
            out.append(s_.substr(end, next - end));
            if (c == '"') {
                idx = next + 1;
                return out;
            }
            ++next; // past the backslash
            if (next == s_.size())
                throw ParseError{"Unterminated string starting at", begin};
            c = s_[next];
            if (c != 'u') {
                end = next + 1;
                switch (c) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(c);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                default:
                    throw ParseError{"Invalid \\escape", end - 2};
                }
                continue;
            }
            const std::size_t u_at = next;
            ++next;
            end = next + 4;
            // Makes the four reads of read_hex4 stay inside the text. It also asks for one byte
            // after the digits, which a complete string has in any case, as its closing quote is
            // still to come.
            if (end >= s_.size())
                throw ParseError{"Invalid \\uXXXX escape", u_at};
            char32_t cp = read_hex4(next, u_at);
            if (cp >= 0xD800 && cp <= 0xDBFF && end + 6 < s_.size() && s_[end] == '\\' &&
                s_[end + 1] == 'u') {
                const char32_t low = read_hex4(end + 2, end + 1);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + (((cp - 0xD800) << 10) | (low - 0xDC00));
                    end += 6;
                }
            }
            utf8::append(out, cp);
        }
    }

    Json parse_object(std::size_t& idx, int depth) {
        if (depth > kMaxDepth)
            throw ParseError{"Maximum nesting depth exceeded", idx};
        Json result = Json::object();
        auto& members = result.get_ref<Json::object_t&>();
        // ordered_json keeps its members in a vector, and its own insertion searches that vector
        // for each key. Appending to the vector directly avoids this search but also its duplicate
        // check, so every member must go through store_member.
        auto& list = static_cast<std::vector<Json::object_t::value_type>&>(members);
        std::unordered_map<std::string, std::size_t> index;
        std::size_t i = skip_ws(idx + 1);
        if (i < s_.size() && s_[i] == '}') {
            idx = i + 1;
            return result;
        }
        while (true) {
            // Also catches a comma before the closing brace: {"a":1,} fails at char 7, the brace.
            if (i >= s_.size() || s_[i] != '"')
                throw ParseError{"Expecting property name enclosed in double quotes", i};
            std::string key = parse_string(i);
            i = skip_ws(i);
            if (i >= s_.size() || s_[i] != ':')
                throw ParseError{"Expecting ':' delimiter", i};
            i = skip_ws(i + 1);
            Json value = parse_value(i, depth);
            store_member(list, index, std::move(key), std::move(value));
            i = skip_ws(i);
            if (i < s_.size() && s_[i] == '}')
                break;
            if (i >= s_.size() || s_[i] != ',')
                throw ParseError{"Expecting ',' delimiter", i};
            i = skip_ws(i + 1);
        }
        idx = i + 1;
        return result;
    }

    // A repeated key keeps its first position and takes the last value.
    static void store_member(std::vector<Json::object_t::value_type>& list,
                             std::unordered_map<std::string, std::size_t>& index, std::string key,
                             Json value) {
        if (list.size() < kIndexedObjectSize) {
            for (auto& member : list) {
                if (member.first == key) {
                    member.second = std::move(value);
                    return;
                }
            }
            list.emplace_back(std::move(key), std::move(value));
            // The index is built once, when the 16th member arrives, and from then on holds every
            // key. Small objects never pay for it.
            if (list.size() == kIndexedObjectSize) {
                for (std::size_t k = 0; k < list.size(); ++k)
                    index.emplace(list[k].first, k);
            }
            return;
        }
        // The key is copied into the index, which leaves it free to be moved into the list below.
        // The stored position is the size before the append, and it stays right because members
        // are never removed or reordered.
        const auto [it, inserted] = index.emplace(key, list.size());
        if (!inserted) {
            list[it->second].second = std::move(value);
            return;
        }
        list.emplace_back(std::move(key), std::move(value));
    }

    Json parse_array(std::size_t& idx, int depth) {
        if (depth > kMaxDepth)
            throw ParseError{"Maximum nesting depth exceeded", idx};
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        std::size_t i = skip_ws(idx + 1);
        if (i < s_.size() && s_[i] == ']') {
            idx = i + 1;
            return result;
        }
        while (true) {
            // A comma before the closing bracket ends up here: in [1,] parse_value meets the
            // bracket and reports "Expecting value" at char 3.
            items.push_back(parse_value(i, depth));
            i = skip_ws(i);
            if (i < s_.size() && s_[i] == ']')
                break;
            if (i >= s_.size() || s_[i] != ',')
                throw ParseError{"Expecting ',' delimiter", i};
            i = skip_ws(i + 1);
        }
        idx = i + 1;
        return result;
    }
};

// "msg: line L column C (char P)", counted in characters (code points), not
// bytes; lines and columns from 1, the char offset from 0.
std::string describe(std::string_view text, const ParseError& error) {
    const std::string_view before = text.substr(0, error.offset);
    const std::size_t pos = utf8::count_chars(before);
    std::size_t line = 1;
    std::size_t last_newline = std::string_view::npos;
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (before[k] == '\n') {
            ++line;
            last_newline = k;
        }
    }
    const std::size_t column = last_newline == std::string_view::npos
                                   ? pos + 1
                                   : pos - utf8::count_chars(before.substr(0, last_newline));
    return std::string(error.message) + ": line " + std::to_string(line) + " column " +
           std::to_string(column) + " (char " + std::to_string(pos) + ")";
}

} // namespace

Json make_big_integer(std::string_view decimal_text) {
    // No branch of the parser makes a binary value in another way, so such a value in a parsed
    // document is a big integer.
    return Json::binary(std::vector<std::uint8_t>(decimal_text.begin(), decimal_text.end()),
                        static_cast<Json::binary_t::subtype_type>(kBigIntegerSubtype));
}

std::optional<std::string> big_integer_text(const Json& value) {
    if (!value.is_binary())
        return std::nullopt;
    const auto& bytes = value.get_binary();
    // The subtype is checked too, so that other binary data is not taken for digits.
    if (!bytes.has_subtype() || bytes.subtype() != kBigIntegerSubtype)
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

// `error` may be null and is left untouched on success. Whatever the parser throws as ParseError
// or std::exception ends as nullopt.
std::optional<Json> parse_json(std::string_view text, std::string* error) {
    try {
        // Checked ahead of parsing, since the parser would report the mark only as "Expecting
        // value".
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            throw ParseError{"Unexpected UTF-8 BOM (decode using utf-8-sig)", 0};
        Parser parser(text);
        return parser.parse_document();
    } catch (const ParseError& e) {
        if (error)
            *error = describe(text, e);
    } catch (const std::exception& e) {
        // Failures without a place in the text, such as running out of memory, carry only their
        // own description, with no line or column.
        if (error)
            *error = e.what();
    }
    return std::nullopt;
}

} // namespace plotwell
