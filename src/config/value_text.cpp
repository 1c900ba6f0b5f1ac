// The text form in which the editor shows a configuration value: a text as
// it is; containers as literals with texts in quotes (single quotes unless
// the text holds a single quote and no double quote), so that a map shown
// this way reads back through the single-quoted literal form.

#include <cstdio>
#include <string>

#include "base/utf8.h"
#include "config/readings.h"
#include "config/real_text.h"
#include "config/unicode_case.h"

namespace plotwell {

namespace {

void append_escape(std::string& out, char32_t cp) {
    char buf[16];
    if (cp <= 0xFF)
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    else if (cp <= 0xFFFF)
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    else
        std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
    out.append(buf);
}

// A text in quotes, as containers show it: single quotes unless the text
// holds a single quote and no double quote; backslashes, the chosen quote
// and unprintable characters escaped.
void append_text_repr(std::string& out, std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    out.push_back(quote);
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode_at(text, pos);
        pos += d.length;
        const char32_t cp = d.code_point;
        if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == U'\t') {
            out.append("\\t");
        } else if (cp == U'\n') {
            out.append("\\n");
        } else if (cp == U'\r') {
            out.append("\\r");
        } else if (unicode_case::is_printable(cp)) {
            utf8::append(out, cp);
        } else {
            append_escape(out, cp);
        }
    }
    out.push_back(quote);
}

void append_value(std::string& out, const Json& value, bool nested);

void append_container(std::string& out, const Json& value) {
    if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first)
                out.append(", ");
            first = false;
            append_text_repr(out, key);
            out.append(": ");
            append_value(out, member, true);
        }
        out.push_back('}');
        return;
    }
    out.push_back('[');
    bool first = true;
    for (const Json& item : value) {
        if (!first)
            out.append(", ");
        first = false;
        append_value(out, item, true);
    }
    out.push_back(']');
}

void append_value(std::string& out, const Json& value, bool nested) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out.append("None");
        return;
    case Json::value_t::boolean:
        out.append(value.get<bool>() ? "True" : "False");
        return;
    case Json::value_t::number_integer:
        out.append(std::to_string(value.get<std::int64_t>()));
        return;
    case Json::value_t::number_unsigned:
        out.append(std::to_string(value.get<std::uint64_t>()));
        return;
    case Json::value_t::number_float:
        out.append(shortest_real_text(value.get<double>()));
        return;
    case Json::value_t::string:
        if (nested)
            append_text_repr(out, value.get_ref<const std::string&>());
        else
            out.append(value.get_ref<const std::string&>());
        return;
    case Json::value_t::binary:
        if (auto text = big_integer_text(value)) {
            out.append(*text);
        } else {
            Json bytes = Json::array();
            for (std::uint8_t b : value.get_binary())
                bytes.push_back(b);
            append_container(out, bytes);
        }
        return;
    case Json::value_t::object:
    case Json::value_t::array:
        append_container(out, value);
        return;
    }
}

} // namespace

std::string value_text(const Json& value) {
    std::string out;
    append_value(out, value, false);
    return out;
}

} // namespace plotwell
