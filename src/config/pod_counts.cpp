// The pod-count map of a `pod_counts` value, including the single-quoted
// literal form in which earlier saves stored the map as text.

#include <charconv>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "config/readings.h"
#include "config/real_text.h"

namespace plotwell {

namespace {

// Reads a pod_counts value into a JSON object, whatever its type. read_pod_counts takes an object
// as it is and gives a string to the JSON parser first, then to LiteralParser if that finds no
// document. LiteralParser moves one cursor, pos_, over the text: parse_map asks parse_text for
// keys and parse_value for values, and each leaves the cursor just after what it took. A failure
// at any depth travels up as nullopt, drops the entries read so far and ends as an empty object.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A map literal: { 'key': value, ... } with text keys and plain values (texts
// in single or double quotes with the usual backslash escapes, an optional u
// or r prefix, texts side by side joined; decimal integers and reals with an
// optional sign; True, False, None) and an optional comma after the last
// entry. Anything else is no map.
class LiteralParser {
public:
    explicit LiteralParser(std::string_view text) : s_(text) {}

    // The whole text has to be one map. take and the parse functions look only at the current
    // character, so skip_space has to run between tokens.
    std::optional<Json> parse_map() {
        skip_space();
        if (!take('{'))
            return std::nullopt;
        Json map = Json::object();
        skip_space();
        // Testing for the brace at the top of the loop covers both the empty map and a comma after
        // the last entry. "{,}" still fails, because parse_text finds no quote.
        while (!take('}')) {
            auto key = parse_text();
            if (!key)
                return std::nullopt;
            skip_space();
            if (!take(':'))
                return std::nullopt;
            skip_space();
            auto value = parse_value();
            if (!value)
                return std::nullopt;
            // A repeated key overwrites the earlier entry: {'A': 1, 'A': 2} gives 2.
            map[*key] = std::move(*value);
            skip_space();
            if (take('}'))
                break;
            if (!take(','))
                return std::nullopt;
            skip_space();
        }
        skip_space();
        // Only white space and # comments may follow the closing brace.
        if (pos_ != s_.size())
            return std::nullopt;
        return map;
    }

private:
    // A view and not a copy, so the text must outlive the parser.
    std::string_view s_;
    // Never moves past s_.size(). The substr calls depend on that, since substr throws for a start
    // beyond the end.
    std::size_t pos_ = 0;

    // Moves the cursor only on a match, so a caller can try something else at the same place.
    bool take(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Blanks, tabs, form feeds and line breaks (inside braces a line break is
    // just white space); a backslash before a line break joins the lines.
    void skip_space() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (c == '\\' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') {
                pos_ += 2;
            } else if (c == '#') {
                // Stops on the line feed without taking it; the next turn of the outer loop skips
                // it as white space.
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    std::optional<Json> parse_value() {
        if (pos_ >= s_.size())
            return std::nullopt;
        const char c = s_[pos_];
        if (at_text()) {
            auto text = parse_text();
            if (!text)
                return std::nullopt;
            return Json(std::move(*text));
        }
        if (take_word("True"))
            return Json(true);
        if (take_word("False"))
            return Json(false);
        if (take_word("None"))
            return Json(nullptr);
        // One sign at most, with white space allowed after it: "- 5" is -5, while "--5" fails in
        // parse_number. The words were tried before the sign, so "-True" fails too.
        bool negative = false;
        if (c == '-' || c == '+') {
            negative = c == '-';
            ++pos_;
            skip_space();
        }
        return parse_number(negative);
    }

    // Matches whole words only: "Trueish" and "None1" are refused, and the cursor then stays where
    // it was.
    bool take_word(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word)
            return false;
        const std::size_t after = pos_ + word.size();
        if (after < s_.size()) {
            const char c = s_[after];
            if (is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        pos_ = after;
        return true;
    }

    // Digits with single underscores between them, appended without them.
    bool take_digits(std::string& out) {
        if (pos_ >= s_.size() || !is_digit(s_[pos_]))
            return false;
        out.push_back(s_[pos_++]);
        while (pos_ < s_.size()) {
            if (is_digit(s_[pos_])) {
                // An underscore counts only between two digits: "1_000" yields 1000. "1__0" stops
                // after the 1, and parse_number then refuses the underscore that is left.
                out.push_back(s_[pos_++]);
            } else if (s_[pos_] == '_' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) {
                out.push_back(s_[pos_ + 1]);
                pos_ += 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Keeps two texts without underscores: int_part for the integer path and number for the real
    // path, which also holds the point and the exponent. The sign comes in separately and is
    // applied at the end.
    std::optional<Json> parse_number(bool negative) {
        std::string int_part;
        std::string number;
        const bool has_int = take_digits(int_part);
        number = int_part;
        bool is_real = false;
        if (take('.')) {
            is_real = true;
            number.push_back('.');
            const bool has_fraction = take_digits(number);
            // Digits are needed on one side of the point at least: "5." and ".5" pass, a lone "."
            // does not.
            if (!has_int && !has_fraction)
                return std::nullopt;
        } else if (!has_int) {
            return std::nullopt;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            is_real = true;
            ++pos_;
            number.push_back('e');
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
                number.push_back(s_[pos_++]);
            // An exponent mark needs digits after it, so "1e" and "1e+" are no numbers.
            if (!take_digits(number))
                return std::nullopt;
        }
        // A number glued to letters (0x10, 5j, 12abc) is not a plain number.
        if (pos_ < s_.size()) {
            const char c = s_[pos_];
            // The point is in the list so that "1.2.3" is refused after its second part.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
                static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
        }
        if (is_real) {
            const double value = decimal_to_double(number);
            // Negating after the conversion keeps the sign of a zero, so "-0.0" stays negative
            // zero.
            return Json(negative ? -value : value);
        }
        // Decimal integers do not start with 0 unless they are all zeros.
        const std::size_t nonzero = int_part.find_first_not_of('0');
        // The integer type has no negative zero, so "-0" and "000" both become plain 0.
        if (nonzero == std::string::npos)
            return Json(std::int64_t{0});
        // "007" is refused, whereas "007.5" has already returned as a real above.
        if (nonzero != 0)
            return std::nullopt;
        // The sign joins the digits before conversion because the int64 minimum has a magnitude
        // that does not fit without it.
        const std::string signed_text = (negative ? "-" : "") + int_part;
        std::int64_t value = 0;
        const auto [end, ec] =
            std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
        if (ec == std::errc() && end == signed_text.data() + signed_text.size())
            return Json(value);
        // The text is an optional minus and digits, so from_chars can have failed only on range.
        // The full digits are handed on and no precision is lost in this method.
        return make_big_integer(signed_text);
    }

    // Needs exactly count hex digits and moves the cursor only once all of them are valid. The
    // longest use, eight digits, just fills 32 bits, so the shift drops nothing.
    bool take_hex(std::size_t count, char32_t& value) {
        if (pos_ + count > s_.size())
            return false;
        value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const int h = hex_value(s_[pos_ + k]);
            if (h < 0)
                return false;
            value = (value << 4) | static_cast<char32_t>(h);
        }
        pos_ += count;
        return true;
    }

    // Starts a text: a quote, or a u or r prefix (any case) and a quote.
    bool at_text() const {
        std::size_t p = pos_;
        if (p < s_.size() && (s_[p] == 'u' || s_[p] == 'U' || s_[p] == 'r' || s_[p] == 'R'))
            ++p;
        return p < s_.size() && (s_[p] == '\'' || s_[p] == '"');
    }

    // One text, or several written next to each other, which join.
    std::optional<std::string> parse_text() {
        auto text = parse_text_token();
        if (!text)
            return std::nullopt;
        while (true) {
            // White space is given back when no further text follows, so the cursor ends right
            // after the last text. 'a' 'b' joins to "ab".
            const std::size_t before = pos_;
            skip_space();
            if (!at_text()) {
                pos_ = before;
                return text;
            }
            auto next = parse_text_token();
            if (!next)
                return std::nullopt;
            *text += *next;
        }
    }

    // Reads one quoted text from its optional prefix to the closing quote. A u prefix changes
    // nothing, while an r prefix turns off escape decoding. Running out of input before the
    // closing quote is a failure.
    std::optional<std::string> parse_text_token() {
        bool raw = false;
        if (pos_ < s_.size() && (s_[pos_] == 'u' || s_[pos_] == 'U')) {
            ++pos_;
        } else if (pos_ < s_.size() && (s_[pos_] == 'r' || s_[pos_] == 'R')) {
            raw = true;
            ++pos_;
        }
        if (pos_ >= s_.size())
            return std::nullopt;
        const char quote = s_[pos_];
        if (quote != '\'' && quote != '"')
            return std::nullopt;
        // Triple-quoted texts are not part of the form.
        if (s_.substr(pos_, 3) == std::string(3, quote))
            return std::nullopt;
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ >= s_.size())
                return std::nullopt;
            const char c = s_[pos_];
            if (c == quote) {
                ++pos_;
                return out;
            }
            // A bare line break ends the attempt; a text can go on over a line feed only with a
            // backslash before it.
            if (c == '\n' || c == '\r')
                return std::nullopt;
            if (c != '\\') {
                out.push_back(c);
                ++pos_;
                continue;
            }
            if (pos_ + 1 >= s_.size())
                return std::nullopt;
            const char e = s_[pos_ + 1];
            // The backslash and the character after it are both consumed here, so take_hex starts
            // on the first hex digit and the default case has to step back.
            pos_ += 2;
            if (raw) {
                // A raw text keeps its backslashes; one still protects a quote.
                if (e == '\n' || e == '\r')
                    return std::nullopt;
                // Both characters are kept, and a quote taken here never reaches the closing test:
                // r'a\'b' yields a\'b with the backslash.
                out.push_back('\\');
                out.push_back(e);
                continue;
            }
            char32_t cp = 0;
            switch (e) {
            case '\n':
                break; // line continuation
            case '\\':
            case '\'':
            case '"':
                out.push_back(e);
                break;
            case 'a':
                out.push_back('\a');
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
            case 'v':
                out.push_back('\v');
                break;
            // The value is a code point and not a raw byte: \xe9 is stored as the two UTF-8 bytes
            // of U+00E9.
            case 'x':
                if (!take_hex(2, cp))
                    return std::nullopt;
                utf8::append(out, cp);
                break;
            case 'u':
                if (!take_hex(4, cp))
                    return std::nullopt;
                utf8::append(out, cp);
                break;
            case 'U':
                // Eight digits can go beyond the last Unicode code point, which two or four digits
                // cannot, so only this form needs the bound.
                if (!take_hex(8, cp) || cp > 0x10FFFF)
                    return std::nullopt;
                utf8::append(out, cp);
                break;
            case 'N':
                return std::nullopt; // named characters are not supported
            default:
                // Takes one to three octal digits: \101 runs 1, 8, 65 and yields "A".
                if (e >= '0' && e <= '7') {
                    cp = static_cast<char32_t>(e - '0');
                    for (int k = 0; k < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7';
                         ++k)
                        cp = cp * 8 + static_cast<char32_t>(s_[pos_++] - '0');
                    utf8::append(out, cp);
                } else {
                    // An unknown escape keeps its backslash.
                    out.push_back('\\');
                    // Steps back so that the next turn reads the character as ordinary text, with
                    // the usual checks: \d stays \d, and a carriage return after the backslash is
                    // still refused.
                    --pos_;
                }
                break;
            }
        }
    }
};

} // namespace

// The result is an object on every path; a null pointer, a number or an array gives an empty one.
Json read_pod_counts(const Json* value) {
    if (value == nullptr)
        return Json::object();
    if (value->is_object())
        return *value;
    if (!value->is_string())
        return Json::object();
    const std::string& text = value->get_ref<const std::string&>();
    // Text that is valid JSON but not an object, such as "[1]", ends here as an empty map; the
    // literal form is tried only when parse_json yields nothing.
    if (std::optional<Json> doc = parse_json(text))
        return doc->is_object() ? std::move(*doc) : Json::object();
    // The parser looks into the string held by *value, which stays in place during the call.
    if (std::optional<Json> map = LiteralParser(text).parse_map())
        return std::move(*map);
    return Json::object();
}

} // namespace plotwell
