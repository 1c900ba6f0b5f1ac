/*
 * Compares version texts by splitting them at dots into digit runs and comparing those as numbers
 * of unlimited size, without converting them. Sorting and the newer-than test share the same
 * splitter and comparison, so they agree on the order. The parts are views into the caller's text,
 * which must stay alive and unchanged while they are compared.
 */
#include "update/versions.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace plotwell {

namespace {

// One part as an integer of any size: its digits without leading zeros.
using Parts = std::vector<std::string_view>;

// An empty part fails too, so "", "1..2" and "1." are not versions; nor is a signed part such as
// "-1".
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parts of a version, or the description of the first one that is not an
// integer.
std::optional<Parts> integer_parts(std::string_view version, std::string* error) {
    Parts parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = version.find('.', start);
        std::string_view part = version.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!all_digits(part)) {
            if (error)
                *error = "'" + std::string(part) + "' in version '" + std::string(version) +
                         "' is not an integer";
            return std::nullopt;
        }
        // "007" becomes "7", and "0" becomes an empty view, which compares below every nonzero
        // number.
        const std::size_t nonzero = part.find_first_not_of('0');
        parts.push_back(nonzero == std::string_view::npos ? std::string_view{}
                                                          : part.substr(nonzero));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// With leading zeros gone, more digits mean a larger number, and equal lengths can compare as
// text: "10" is above "9", though plain text order says otherwise.
int compare_integers(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_parts(const Parts& a, const Parts& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const int c = compare_integers(a[i], b[i]); c != 0)
            return c;
    }
    if (a.size() == b.size())
        return 0;
    // 1.0 is therefore below 1.0.0.
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

std::vector<std::string> sort_versions(std::vector<std::string> versions) {
    std::vector<std::pair<Parts, std::size_t>> keys;
    keys.reserve(versions.size());
    // An unreadable text gets no parts and so sorts first.
    for (std::size_t i = 0; i < versions.size(); ++i)
        keys.emplace_back(integer_parts(versions[i], nullptr).value_or(Parts{}), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return compare_parts(a.first, b.first) < 0;
    });
    std::vector<std::string> sorted;
    sorted.reserve(versions.size());
    // Moving the strings can invalidate the views into them, so it has to wait until sorting is
    // done.
    for (const auto& key : keys)
        sorted.push_back(std::move(versions[key.second]));
    return sorted;
}

bool is_newer_version(std::string_view remote, std::string_view local, const LineSink& out) {
    std::string error;
    const auto remote_parts = integer_parts(remote, &error);
    // The local text is read only if the remote one was readable, so error describes the first
    // failure.
    const auto local_parts = remote_parts ? integer_parts(local, &error) : std::nullopt;
    if (!remote_parts || !local_parts) {
        out("[Update] Version comparison error: " + error);
        return false;
    }
    return compare_parts(*remote_parts, *local_parts) > 0;
}

std::string format_version_list(const std::vector<std::string>& versions) {
    std::string text = "[";
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += "'" + versions[i] + "'";
    }
    return text + "]";
}

} // namespace plotwell
