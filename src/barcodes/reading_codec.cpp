/*
 * Turns a reading into one string and back. A leading letter tells a success (S) from an error
 * (E); after it come only fields of the form length, colon, bytes, with numbers written as decimal
 * text inside such fields. Lists are a count followed by their items, so the decoder must take the
 * fields in exactly the order the encoder put them. The decoder checks lengths, counts and indexes
 * against what it holds and gives nullopt at the first mismatch.
 */
#include "barcodes/reading_codec.h"

#include <cstdlib>
#include <vector>

namespace plotwell {

namespace {

// "abc" becomes 3:abc. The length goes first, so the text may hold colons, line breaks or zero
// bytes without any escaping.
void put_text(std::string& out, std::string_view text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// Takes one field off the front of `in`. On failure `in` may already be past the length, so
// callers give up instead of trying again.
bool get_text(std::string_view& in, std::string& text) {
    const std::size_t colon = in.find(':');
    // At least one and at most ten digits, which keeps the sum below from overflowing a 64-bit
    // size.
    if (colon == std::string_view::npos || colon == 0 || colon > 10)
        return false;
    std::size_t length = 0;
    for (const char c : in.substr(0, colon)) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    in.remove_prefix(colon + 1);
    if (length > in.size())
        return false;
    text.assign(in.substr(0, length));
    in.remove_prefix(length);
    return true;
}

void put_symbols(std::string& out, const std::vector<FoundSymbol>& symbols) {
    put_text(out, std::to_string(symbols.size()));
    for (const FoundSymbol& s : symbols) {
        put_text(out, std::to_string(s.type));
        put_text(out, s.data);
        put_text(out, s.symbology);
    }
}

bool get_number(std::string_view& in, long long& number) {
    std::string text;
    // 18 characters stay within long long (19 digits at most), so strtoll cannot overflow.
    if (!get_text(in, text) || text.empty() || text.size() > 18)
        return false;
    char* end = nullptr;
    number = std::strtoll(text.c_str(), &end, 10);
    // False when strtoll stopped early, as for "12x" or a zero byte inside the text.
    return end == text.c_str() + text.size();
}

bool get_symbols(std::string_view& in, std::vector<FoundSymbol>& symbols) {
    long long count = 0;
    // An item takes at least one byte, so a count above the bytes left cannot be true; refusing it
    // here keeps damaged input from causing a huge resize.
    if (!get_number(in, count) || count < 0 || static_cast<std::size_t>(count) > in.size())
        return false;
    symbols.resize(static_cast<std::size_t>(count));
    for (FoundSymbol& s : symbols) {
        long long type = 0;
        if (!get_number(in, type) || !get_text(in, s.data) || !get_text(in, s.symbology))
            return false;
        s.type = static_cast<int>(type);
    }
    return true;
}

} // namespace

std::string encode_reading(const CachedReading& reading) {
    std::string out;
    if (!reading) {
        out = "E";
        put_text(out, reading.error());
        return out;
    }
    // A success with nothing in it is S1:01:01:01:0, four counts of zero.
    out = "S";
    put_symbols(out, reading->full_size);
    put_symbols(out, reading->added);
    put_text(out, std::to_string(reading->overruled.size()));
    for (const std::size_t index : reading->overruled)
        put_text(out, std::to_string(index));
    put_text(out, std::to_string(reading->disagreements.size()));
    for (const std::vector<std::string>& texts : reading->disagreements) {
        put_text(out, std::to_string(texts.size()));
        for (const std::string& text : texts)
            put_text(out, text);
    }
    return out;
}

std::optional<CachedReading> decode_reading(std::string_view in) {
    if (in.empty())
        return std::nullopt;
    const char kind = in.front();
    in.remove_prefix(1);
    if (kind == 'E') {
        std::string error;
        // Bytes left over after the last field also make the input invalid, here and at the end of
        // a success.
        if (!get_text(in, error) || !in.empty())
            return std::nullopt;
        return CachedReading{Error{std::move(error)}};
    }
    PhotoSymbols symbols;
    if (kind != 'S' || !get_symbols(in, symbols.full_size) || !get_symbols(in, symbols.added))
        return std::nullopt;
    long long count = 0;
    if (!get_number(in, count) || count < 0 || static_cast<std::size_t>(count) > in.size())
        return std::nullopt;
    for (long long i = 0; i < count; ++i) {
        long long index = 0;
        // The indexes point into full_size, which is why that list is decoded before them.
        if (!get_number(in, index) || index < 0 ||
            static_cast<std::size_t>(index) >= symbols.full_size.size())
            return std::nullopt;
        symbols.overruled.push_back(static_cast<std::size_t>(index));
    }
    if (!get_number(in, count) || count < 0 || static_cast<std::size_t>(count) > in.size())
        return std::nullopt;
    symbols.disagreements.resize(static_cast<std::size_t>(count));
    for (std::vector<std::string>& texts : symbols.disagreements) {
        long long size = 0;
        if (!get_number(in, size) || size < 0 || static_cast<std::size_t>(size) > in.size())
            return std::nullopt;
        texts.resize(static_cast<std::size_t>(size));
        for (std::string& text : texts)
            if (!get_text(in, text))
                return std::nullopt;
    }
    if (!in.empty())
        return std::nullopt;
    return CachedReading{std::move(symbols)};
}

} // namespace plotwell
