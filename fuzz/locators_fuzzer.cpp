// split_locator, pod range expansion and desk letters.
//
// split_locator is checked against a direct search for the regular
// expression ^(.*?)(\d+)\s*$ on short texts; a pod range is walked for at
// most a bounded number of pods, each pod id reading back to its number;
// desk letters decode back to their index.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "config/locators.h"
#include "fuzz_support.h"

using namespace plotwell;

namespace {

// Turns each fuzzer input into an index, a width and two texts, and holds the locator functions to
// rules that must be true for whatever comes in. Both texts go through check_split before
// check_range, because the range check takes split_locator's answers as its reference for prefixes
// and width. A broken rule aborts inside fuzz::check, so the check functions return nothing and a
// normal return means that the rules held.
constexpr std::int64_t kMaxPodsWalked = 512;
// reference_split may rescan the rest of the text from each start, so its time can grow with the
// square of the length. Longer texts only get the checks that need no reference.
constexpr std::size_t kMaxReferenceLength = 256;

bool all_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // The fuzzer's bytes need not be valid UTF-8, so the loop relies on decode_at giving a
        // length of at least 1 for them too. An empty text counts as all space, which lets digits
        // end the text.
        const utf8::Decoded d = utf8::decode_at(text, pos);
        if (!utf8::is_space(d.code_point))
            return false;
        pos += d.length;
    }
    return true;
}

// The first (shortest-prefix) way to read the text as prefix, digits,
// white space, with no line feed in the prefix.
std::optional<SplitLocator> reference_split(std::string_view text) {
    // For "A12B34", starts 1 and 2 read digits but leave "B34", which is not white space; start 4
    // takes "34" and leaves the prefix "A12B".
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (start > 0 && text[start - 1] == '\n')
            return std::nullopt; // every longer prefix holds the line feed
        // \d+ is greedy, then \s*$ must take the rest.
        std::size_t end = start;
        while (end < text.size() && is_digit(text[end]))
            ++end;
        // Giving back digits, as a regular expression would, cannot help: a digit left over is not
        // white space.
        if (end > start && all_space(text.substr(end)))
            return SplitLocator{std::string(text.substr(0, start)),
                                std::string(text.substr(start, end - start))};
    }
    return std::nullopt;
}

void check_split(std::string_view text) {
    const std::optional<SplitLocator> split = split_locator(text);
    if (text.size() <= kMaxReferenceLength) {
        const std::optional<SplitLocator> expected = reference_split(text);
        fuzz::check(split.has_value() == expected.has_value(), "split_locator: match differs");
        if (split)
            fuzz::check(split->prefix == expected->prefix && split->digits == expected->digits,
                        "split_locator: parts differ");
    }
    if (split) {
        fuzz::check(!split->digits.empty(), "split_locator: no digits");
        // The prefix is compared first, so a prefix longer than the text fails there and the
        // second substr never starts out of range.
        fuzz::check(text.substr(0, split->prefix.size()) == split->prefix &&
                        text.substr(split->prefix.size(), split->digits.size()) == split->digits,
                    "split_locator: parts are not the text");
    }
}

// Leading zeros are dropped ("007" gives 7); nullopt means no number or one beyond int64.
std::optional<std::int64_t> number_of(const std::string& digits) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

void check_range(std::string_view start, std::string_view end) {
    std::optional<PodRange> range;
    try {
        range = expand_pod_range(start, end);
    } catch (const PodNumberOverflow&) {
        const auto a = split_locator(start);
        const auto b = split_locator(end);
        // The exception is accepted only when both texts split and at least one number does not
        // fit.
        fuzz::check(a && b && (!number_of(a->digits) || !number_of(b->digits)),
                    "pod range overflow for numbers that fit");
        return;
    }
    const auto a = split_locator(start);
    const auto b = split_locator(end);
    fuzz::check(range.has_value() == (a && b), "pod range exists without two locator numbers");
    if (!range)
        return;
    fuzz::check(range->width == a->digits.size(), "pod range: width is not the start's");
    fuzz::check(range->start_prefix == a->prefix && range->end_prefix == b->prefix,
                "pod range: prefixes");
    fuzz::check(range->empty() == (range->first > range->last), "pod range: empty()");
    if (range->empty()) {
        fuzz::check(range->size() == 0, "empty pod range with pods");
        return;
    }
    fuzz::check(range->size() >= 1, "pod range: size below 1");
    std::int64_t walked = 0;
    // The exit test stands before the increment, so n cannot overflow when last is the largest
    // int64.
    for (std::int64_t n = range->first;; ++n) {
        const std::string id = range->pod_id(n);
        fuzz::check(id.size() >= range->width, "pod id shorter than the width");
        // With width 3, "007" and "1234" pass but "0123" does not.
        fuzz::check(id.size() == range->width || id[0] != '0', "pod id padded beyond the width");
        fuzz::check(number_of(id) == n, "pod id does not read back to its number");
        fuzz::check(range->base_locator(n) == range->start_prefix + id, "base locator");
        ++walked;
        if (n == range->last || walked == kMaxPodsWalked)
            break;
    }
    // At the limit the walk may have been cut short, so its count says nothing about the size.
    if (walked < kMaxPodsWalked)
        fuzz::check(range->size() == walked, "pod range: size differs from the pods walked");
}

void check_letters(std::int64_t index) {
    const std::string letters = index_to_letters(index);
    fuzz::check(!letters.empty(), "no desk letters");
    for (const char c : letters)
        fuzz::check(c >= 'A' && c <= 'Z', "desk letter outside A-Z");
    if (index >= 0) {
        // Bijective base 26 back to the index.
        __int128 value = 0;
        // "AB" gives 1, then 1 * 26 + 2 = 28, so index 27. The wide type is needed because the
        // largest index plus 1 does not fit int64.
        for (const char c : letters)
            value = value * 26 + (c - 'A' + 1);
        fuzz::check(value - 1 == index, "desk letters do not decode to their index");
        if (index < std::numeric_limits<std::int64_t>::max())
            fuzz::check(letters_for_count(index + 1) == letters,
                        "letters_for_count(n) != letters of n-1");
    } else {
        fuzz::check(letters_for_count(index + 1).empty(), "letters for a count below 1");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The order of these reads decides which bytes feed which value, so changing it gives saved
    // inputs another meaning.
    FuzzedDataProvider input(data, size);
    const std::int64_t index = input.ConsumeIntegral<std::int64_t>();
    const std::size_t width = input.ConsumeIntegralInRange<std::size_t>(0, 40);
    const std::string start = input.ConsumeRandomLengthString(1024);
    const std::string end = input.ConsumeRemainingBytesAsString();

    check_letters(index);
    const std::string id = format_pod_id(index, width);
    fuzz::check(id.size() >= width, "format_pod_id cut to below the width");
    check_split(start);
    check_split(end);
    check_range(start, end);
    (void)pod_size_hint(start);
    return 0;
}
