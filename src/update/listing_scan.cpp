#include "update/listing_scan.h"

#include <cstddef>
#include <unordered_set>

#include "base/ascii.h"

namespace plotwell {

namespace {

constexpr std::string_view kLinkStart = "href=";

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

std::size_t digits_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_digit(text[pos]))
        ++pos;
    return pos;
}

// What follows the first digit run of a candidate version: the run ends at
// `run_end`. Succeeds when ".digits.digits" then an optional '/' and a quote
// come next; gives the end of the version and the end of the whole link.
// Every digit run is maximal here, because a shorter one would be followed by
// a digit where a dot, a slash or a quote must stand.
bool version_tail(std::string_view text, std::size_t run_end, std::size_t& version_end,
                  std::size_t& link_end) {
    std::size_t pos = run_end;
    for (int part = 0; part < 2; ++part) {
        if (pos >= text.size() || text[pos] != '.')
            return false;
        const std::size_t end = digits_end(text, pos + 1);
        if (end == pos + 1)
            return false;
        pos = end;
    }
    version_end = pos;
    if (pos < text.size() && text[pos] == '/')
        ++pos;
    if (pos >= text.size() || !is_quote(text[pos]))
        return false;
    link_end = pos + 1;
    return true;
}

} // namespace

std::vector<std::string> scan_listing(std::string_view text) {
    std::vector<std::string> versions;
    std::unordered_set<std::string_view> seen;

    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t link = text.find(kLinkStart, from);
        if (link == std::string_view::npos)
            break;
        // The optional quote after href= cannot itself start a version, so
        // looking for the version from right after href= covers both readings.
        std::size_t pos = link + kLinkStart.size();
        bool found = false;
        while (pos < text.size() && text[pos] != '\n') {
            if (!is_digit(text[pos])) {
                ++pos;
                continue;
            }
            // A version starting anywhere inside this digit run would share the
            // same tail, so the run's first reachable digit decides for all.
            const std::size_t run_end = digits_end(text, pos);
            std::size_t version_end = 0;
            std::size_t link_end = 0;
            if (version_tail(text, run_end, version_end, link_end)) {
                const std::string_view version = text.substr(pos, version_end - pos);
                if (seen.insert(version).second)
                    versions.emplace_back(version);
                from = link_end;
                found = true;
                break;
            }
            pos = run_end;
        }
        if (!found) {
            // No version closes this link before the line ends; any later
            // href= on the same line sees a subset of the same positions and
            // cannot succeed either.
            from = pos + 1;
        }
    }
    return versions;
}

} // namespace plotwell
