#pragma once
// Locators, pod ranges and desk letters.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plotwell {

struct SplitLocator {
    std::string prefix; // everything before the trailing digit run (may be empty)
    std::string digits; // the trailing digit run, leading zeros kept
};

// "^(.*?)(\d+)\s*$": the trailing digit run, after which only white space may
// follow. No match when there is no such run or a line feed precedes it.
// Digits are the ASCII digits 0-9; white space is any Unicode white space.
std::optional<SplitLocator> split_locator(std::string_view locator);

// The number zero-padded on the left to `width` characters (never cut).
std::string format_pod_id(std::int64_t number, std::size_t width);

// Desk letters, bijective base 26: 0 -> A, 25 -> Z, 26 -> AA, 701 -> ZZ.
std::string index_to_letters(std::int64_t index);

// Letters of the last desk of `count` desks; empty for a count below 1.
std::string letters_for_count(std::int64_t count);

// "(A-{last})" for a text that passes the integer reading, else "".
std::string pod_size_hint(std::string_view text);

// Thrown when a digit run does not fit the pod number type; callers catch it.
struct PodNumberOverflow : std::out_of_range {
    using std::out_of_range::out_of_range;
};

// The pods from a start to an end locator: numbers first..last (none when
// first > last), each pod id format_pod_id(n, width). Kept as bounds, never as
// a list, so a huge range costs nothing until it is walked.
struct PodRange {
    std::string start_prefix;
    std::string end_prefix;
    std::int64_t first = 0;
    std::int64_t last = -1;
    std::size_t width = 0;

    bool empty() const { return first > last; }
    // Number of pods, saturating at INT64_MAX.
    std::int64_t size() const;
    std::string pod_id(std::int64_t number) const { return format_pod_id(number, width); }
    // start prefix followed by the pod id, e.g. ABC.01.E.41
    std::string base_locator(std::int64_t number) const { return start_prefix + pod_id(number); }
};

// nullopt when either locator has no trailing number. Throws
// PodNumberOverflow when a digit run does not fit in int64.
std::optional<PodRange> expand_pod_range(std::string_view start, std::string_view end);

} // namespace plotwell
