/*
 * Decodes, encodes and checks UTF-8 one sequence at a time over plain byte strings. Two strictness
 * levels live side by side: decode_at accepts encoded surrogates, while first_fault rejects them.
 * The two error formatters and repaired all rest on first_fault, so they agree on what is valid. A
 * failed decode reports a length of 1, which keeps a loop over damaged text moving.
 */
#include "base/utf8.h"

#include <cstdio>

namespace plotwell::utf8 {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Allowed range of the second byte after lead byte `lead` (strict UTF-8).
void second_byte_range(unsigned char lead, unsigned char& low, unsigned char& high) {
    // The narrowed ranges shut out values that would fit a shorter form, surrogates, and anything
    // above 0x10FFFF. For example, E0 9F BF would give 0x7FF, which fits two bytes, so E0 needs at
    // least A0 next.
    low = 0x80;
    high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
}

// Returns 0 for bytes that cannot start a sequence: continuation bytes, C0 and C1, which could
// only encode ASCII in two bytes, and F5 upwards, which lie beyond 0x10FFFF.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

Decoded decode_at(std::string_view text, std::size_t pos) {
    // `pos` must lie inside the text; there is no check for an empty or exhausted view.
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t len = sequence_length(lead);
    if (len == 1)
        return {lead, 1};
    if (len == 0 || pos + len > text.size())
        return {kReplacement, 1};
    unsigned char low = 0, high = 0;
    second_byte_range(lead, low, high);
    if (lead == 0xED)
        high = 0xBF; // surrogates are allowed here
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    if (second < low || second > high)
        return {kReplacement, 1};
    // The mask keeps the lead byte's payload, and later bytes add six bits apiece. E2 82 AC starts
    // as 2, becomes 0x82, then 0x20AC.
    char32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation(b))
            return {kReplacement, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

Decoded decode_before(std::string_view text, std::size_t end) {
    // `end` must be at least 1, or this wraps around. The search goes back to end - 4 at most,
    // since no sequence is longer than four bytes.
    std::size_t start = end - 1;
    const std::size_t limit = end >= 4 ? end - 4 : 0;
    while (start > limit && is_continuation(static_cast<unsigned char>(text[start])))
        --start;
    const Decoded d = decode_at(text, start);
    // The sequence found must end exactly at `end`. In "a" followed by a stray 0x80, the search
    // reaches "a", whose length 1 stops short of 2, so only the stray byte is reported.
    if (start + d.length == end)
        return d;
    return {kReplacement, 1};
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Surrogates are encoded here like other values; a caller that needs valid UTF-8 must
        // replace them first, as repaired does.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // The recursion ends after one step only because kReplacement is itself within range.
        append(out, kReplacement);
    }
}

// These are the code points that Python's str.isspace accepts, including the separators 0x1C to
// 0x1F, which C's isspace leaves out in the default locale.
bool is_space(char32_t cp) {
    switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::optional<Fault> first_fault(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t len = sequence_length(lead);
        if (len == 0)
            return Fault{pos, 1, lead, "invalid start byte"};
        unsigned char low = 0, high = 0;
        second_byte_range(lead, low, high);
        // `good` counts the bytes accepted so far and becomes the fault's length. E2 82 at the end
        // of the data gives length 2, while E2 28 gives length 1, as the offending byte is not
        // counted.
        for (std::size_t good = 1; good < len; ++good) {
            if (pos + good >= bytes.size())
                return Fault{pos, good, lead, "unexpected end of data"};
            const auto b = static_cast<unsigned char>(bytes[pos + good]);
            const bool ok = good == 1 ? (b >= low && b <= high) : is_continuation(b);
            if (!ok)
                return Fault{pos, good, lead, "invalid continuation byte"};
        }
        pos += len;
    }
    return std::nullopt;
}

std::optional<std::string> validation_error(std::string_view bytes) {
    const std::optional<Fault> fault = first_fault(bytes);
    if (!fault)
        return std::nullopt;
    char buf[160];
    // The wording is that of Python's UnicodeDecodeError. The range is inclusive: position 3 with
    // length 2 prints "3-4".
    if (fault->length == 1)
        std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                      fault->lead, fault->position, fault->reason);
    else
        std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode bytes in position %zu-%zu: %s",
                      fault->position, fault->position + fault->length - 1, fault->reason);
    return std::string(buf);
}

std::optional<std::string> position_error(std::string_view bytes) {
    const std::optional<Fault> fault = first_fault(bytes);
    if (!fault)
        return std::nullopt;
    char buf[128];
    // Only the lead byte is named, even when the fault spans several bytes.
    std::snprintf(buf, sizeof buf, "invalid UTF-8: byte 0x%02x at position %zu: %s", fault->lead,
                  fault->position, fault->reason);
    return std::string(buf);
}

std::string repaired(std::string_view text) {
    if (!first_fault(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    // Bad bytes are replaced singly: E2 82 62 gives two replacements, then "b". An encoded
    // surrogate decodes as one unit, so its three bytes give a single replacement.
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        if (d.code_point >= 0xD800 && d.code_point <= 0xDFFF)
            append(out, kReplacement); // an encoded surrogate is no UTF-8
        else if (d.code_point == kReplacement && d.length == 1)
            append(out, kReplacement);
        else
            out.append(text.substr(pos, d.length));
        pos += d.length;
    }
    return out;
}

std::size_t count_chars(std::string_view text) {
    // Counting the bytes that are not continuations equals the number of code points in valid
    // text; stray continuation bytes add nothing.
    std::size_t n = 0;
    for (char c : text)
        n += !is_continuation(static_cast<unsigned char>(c));
    return n;
}

} // namespace plotwell::utf8
