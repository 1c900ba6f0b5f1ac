// The config.json writer: one fixed layout, byte for byte: four blanks of
// indentation per level, "," at line ends with no blank after it, ": " after
// keys, ASCII-only strings (\uXXXX in lower-case hex beyond ASCII, a
// surrogate pair above U+FFFF).

#include <cmath>
#include <cstdio>
#include <string>

#include "base/utf8.h"
#include "config/json_document.h"
#include "config/real_text.h"

namespace plotwell {

namespace {

// Renders a Json tree as text by appending to one output string that the helpers share. dump_json
// starts write_value at level 0; write_value picks the form by node type and calls itself one
// level deeper for the contents of objects and arrays. Object keys and string values both pass
// through write_string, which sends what has no shorter form to append_hex4. The level is only a
// nesting depth until newline turns it into blanks.
void append_hex4(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append("\\u");
    out.push_back(kHex[(value >> 12) & 0xF]);
    out.push_back(kHex[(value >> 8) & 0xF]);
    out.push_back(kHex[(value >> 4) & 0xF]);
    out.push_back(kHex[value & 0xF]);
}

void write_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(c);
            ++pos;
            continue;
        }
        switch (c) {
        case '\b':
            out.append("\\b");
            ++pos;
            continue;
        case '\f':
            out.append("\\f");
            ++pos;
            continue;
        case '\n':
            out.append("\\n");
            ++pos;
            continue;
        case '\r':
            out.append("\\r");
            ++pos;
            continue;
        case '\t':
            out.append("\\t");
            ++pos;
            continue;
        default:
            break;
        }
        // Control characters without a short escape and non-ASCII text arrive here. A sequence may
        // span several bytes, so pos moves by the decoded length and not by one.
        const utf8::Decoded d = utf8::decode_at(text, pos);
        pos += d.length;
        if (d.code_point < 0x10000) {
            append_hex4(out, d.code_point);
        } else {
            const char32_t v = d.code_point - 0x10000;
            append_hex4(out, 0xD800 | (v >> 10));
            append_hex4(out, 0xDC00 | (v & 0x3FF));
        }
    }
    out.push_back('"');
}

// NaN and the infinities are bare words that standard JSON does not have, so a strict parser
// rejects such output. They are sorted out first, which leaves only finite values for
// shortest_real_text.
void write_real(std::string& out, double value) {
    if (std::isnan(value))
        out.append("NaN");
    else if (std::isinf(value))
        out.append(value < 0 ? "-Infinity" : "Infinity");
    else
        out.append(shortest_real_text(value));
}

void newline(std::string& out, int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 4, ' ');
}

void write_value(std::string& out, const Json& value, int level) {
    switch (value.type()) {
    case Json::value_t::null:
    // A discarded node still has to yield a value, or the key before it would stand alone.
    case Json::value_t::discarded:
        out.append("null");
        return;
    case Json::value_t::boolean:
        out.append(value.get<bool>() ? "true" : "false");
        return;
    case Json::value_t::number_integer:
        out.append(std::to_string(value.get<std::int64_t>()));
        return;
    case Json::value_t::number_unsigned:
        out.append(std::to_string(value.get<std::uint64_t>()));
        return;
    case Json::value_t::number_float:
        write_real(out, value.get<double>());
        return;
    case Json::value_t::string:
        write_string(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::binary: {
        // When big_integer_text yields a text, it goes out without quotes and so reads as a
        // number.
        if (auto text = big_integer_text(value)) {
            out.append(*text);
            return;
        }
        // Any other binary value is written as the list of its bytes.
        Json bytes = Json::array();
        // The bytes become a temporary array written at the same level, because it takes the place
        // of the binary value and is not nested in it.
        for (std::uint8_t b : value.get_binary())
            bytes.push_back(b);
        write_value(out, bytes, level);
        return;
    }
    case Json::value_t::object: {
        // Without this case an empty object would be split over two lines by the newline before
        // the closing brace.
        if (value.empty()) {
            out.append("{}");
            return;
        }
        out.push_back('{');
        bool first = true;
        // Members keep the iteration order of object_t; nothing is sorted here.
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(out, level + 1);
            write_string(out, key);
            out.append(": ");
            write_value(out, member, level + 1);
        }
        newline(out, level);
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out.append("[]");
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(out, level + 1);
            write_value(out, item, level + 1);
        }
        newline(out, level);
        out.push_back(']');
        return;
    }
    }
    // Each case above returns, so this is reached only for a type value that the switch does not
    // list.
    out.append("null");
}

} // namespace

std::string dump_json(const Json& doc) {
    std::string out;
    write_value(out, doc, 0);
    return out;
}

} // namespace plotwell
