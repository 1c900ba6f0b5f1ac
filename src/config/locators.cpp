// Locators, pod ranges and desk letters.

#include "config/locators.h"

#include <charconv>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"
#include "config/readings.h"

namespace plotwell {

namespace {

// Division rounded toward minus infinity, and the modulo that goes with it
// (never negative for a positive divisor).
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so a negative inexact quotient is one too high: -27 / 26
    // gives -1 and becomes -2. Testing only the sign of a relies on a positive b.
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    // The remainder takes the sign of a: -1 % 26 is -1, which becomes 25.
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Succeeds only if from_chars consumes the whole run; 9223372036854775808, one above the int64
// maximum, throws.
std::int64_t to_pod_number(const std::string& digits) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw PodNumberOverflow("pod number out of range: " + digits);
    return value;
}

} // namespace

std::optional<SplitLocator> split_locator(std::string_view locator) {
    // Trailing white space, then the digit run before it.
    std::size_t end = locator.size();
    while (end > 0) {
        // Steps back by whole code points, since a Unicode space can take several bytes.
        const utf8::Decoded d = utf8::decode_before(locator, end);
        if (!utf8::is_space(d.code_point))
            break;
        end -= d.length;
    }
    std::size_t start = end;
    while (start > 0 && is_digit(locator[start - 1]))
        --start;
    if (start == end)
        return std::nullopt;
    const std::string_view prefix = locator.substr(0, start);
    // Only the prefix is searched. A line feed after the digits was already skipped as white
    // space, so "A1\n" still splits into "A" and "1".
    if (prefix.find('\n') != std::string_view::npos)
        return std::nullopt;
    return SplitLocator{std::string(prefix), std::string(locator.substr(start, end - start))};
}

std::string format_pod_id(std::int64_t number, std::size_t width) {
    // The longest int64 text, that of the minimum, has 20 characters, so to_chars cannot run out
    // of room.
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, number);
    std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
    std::string out;
    if (!text.empty() && text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    // The sign counts toward the width: -5 at width 3 is "-05".
    const std::size_t used = out.size() + text.size();
    // Both sides are unsigned, so without this test the subtraction would wrap for a number longer
    // than the width.
    if (width > used)
        out.append(width - used, '0');
    out.append(text);
    return out;
}

// Builds the letters from the last to the first. The extra -1 is there because this numbering has
// no zero digit: 27 gives B, then 27 / 26 - 1 = 0 gives A, then -1 ends the loop with "AB".
std::string index_to_letters(std::int64_t index) {
    std::string letters;
    std::int64_t n = index;
    do {
        letters.insert(letters.begin(), static_cast<char>('A' + floor_mod(n, 26)));
        n = floor_div(n, 26) - 1;
    } while (n >= 0);
    return letters;
}

std::string letters_for_count(std::int64_t count) {
    if (count < 1)
        return "";
    return index_to_letters(count - 1);
}

// A count of 30 has its last desk at index 29, which gives "(A-AD)".
std::string pod_size_hint(std::string_view text) {
    const std::optional<std::int64_t> count = read_int_text(text);
    if (!count)
        return "";
    return "(A-" + letters_for_count(*count) + ")";
}

std::int64_t PodRange::size() const {
    if (empty())
        return 0;
    // The distance can exceed int64 when first is negative; unsigned subtraction still gives it
    // exactly.
    const auto span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (span >= max)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(span + 1);
}

std::optional<PodRange> expand_pod_range(std::string_view start, std::string_view end) {
    const std::optional<SplitLocator> first = split_locator(start);
    const std::optional<SplitLocator> last = split_locator(end);
    if (!first || !last)
        return std::nullopt;
    PodRange range;
    range.start_prefix = first->prefix;
    range.end_prefix = last->prefix;
    range.first = to_pod_number(first->digits);
    range.last = to_pod_number(last->digits);
    // The width comes from the start locator alone: 08 to 12 gives 08, 09, 10, while 8 to 12 is
    // not padded.
    range.width = first->digits.size();
    return range;
}

} // namespace plotwell
