// The update listing scan and the version rules.
//
// The scan is checked against a direct backtracking search for the regular
// expression href=["']?.*?(\d+\.\d+\.\d+)/?["'] on short listings; the sorted
// versions must be a stable ascending permutation; the comparison of any two
// texts (garbage included) must never call both newer than each other.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/console.h"
#include "base/utf8.h"
#include "fuzz_support.h"
#include "update/listing_scan.h"
#include "update/versions.h"

using namespace plotwell;

namespace {

constexpr std::size_t kMaxReferenceLength = 2048;

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

struct Match {
    std::size_t version_begin, version_end, end;
};

// (\d+\.\d+\.\d+)/?["'] at `s`, each \d+ greedy with backtracking.
std::optional<Match> version_at(std::string_view t, std::size_t s) {
    auto run = [&](std::size_t from) {
        std::size_t e = from;
        while (e < t.size() && is_digit(t[e]))
            ++e;
        return e;
    };
    for (std::size_t e1 = run(s); e1 > s; --e1) {
        if (e1 >= t.size() || t[e1] != '.')
            continue;
        for (std::size_t e2 = run(e1 + 1); e2 > e1 + 1; --e2) {
            if (e2 >= t.size() || t[e2] != '.')
                continue;
            for (std::size_t e3 = run(e2 + 1); e3 > e2 + 1; --e3) {
                // /? greedy, then the closing quote.
                if (e3 + 1 < t.size() && t[e3] == '/' && is_quote(t[e3 + 1]))
                    return Match{s, e3, e3 + 2};
                if (e3 < t.size() && is_quote(t[e3]))
                    return Match{s, e3, e3 + 1};
            }
        }
    }
    return std::nullopt;
}

// version_at depends on the position only: remember it, so that many links on
// one long line stay cheap to check.
struct VersionCache {
    std::string_view t;
    std::vector<std::optional<Match>> found;
    std::vector<bool> known;
    explicit VersionCache(std::string_view text)
        : t(text), found(text.size() + 1), known(text.size() + 1, false) {}
    const std::optional<Match>& at(std::size_t s) {
        if (!known[s]) {
            found[s] = version_at(t, s);
            known[s] = true;
        }
        return found[s];
    }
};

std::optional<Match> match_at(std::string_view t, std::size_t p, VersionCache& cache) {
    if (t.substr(p, 5) != "href=")
        return std::nullopt;
    const std::size_t after = p + 5;
    std::vector<std::size_t> starts;
    if (after < t.size() && is_quote(t[after]))
        starts.push_back(after + 1); // ["']? takes the quote first
    starts.push_back(after);
    for (const std::size_t s0 : starts) {
        // .*? lazily: no line feed among the skipped characters.
        for (std::size_t s = s0; s <= t.size(); ++s) {
            if (s > s0 && t[s - 1] == '\n')
                break;
            if (const auto& m = cache.at(s))
                return m;
        }
    }
    return std::nullopt;
}

std::vector<std::string> reference_scan(std::string_view t) {
    std::vector<std::string> found;
    VersionCache cache(t);
    std::size_t from = 0;
    while (from < t.size()) {
        std::optional<Match> m;
        for (std::size_t p = from; p < t.size() && !m; ++p)
            m = match_at(t, p, cache);
        if (!m)
            break;
        std::string v(t.substr(m->version_begin, m->version_end - m->version_begin));
        if (std::find(found.begin(), found.end(), v) == found.end())
            found.push_back(std::move(v));
        from = m->end;
    }
    return found;
}

bool version_form(std::string_view v) {
    int dots = 0;
    bool digit_before = false;
    for (const char c : v) {
        if (c == '.') {
            if (!digit_before)
                return false;
            ++dots;
            digit_before = false;
        } else if (is_digit(c)) {
            digit_before = true;
        } else {
            return false;
        }
    }
    return dots == 2 && digit_before;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    LineCollector lines;
    const LineSink sink = lines.sink();

    // Any two texts compared: the first two lines of the input.
    const std::size_t nl = body.find('\n');
    const std::string_view a = body.substr(0, nl);
    const std::string_view b = nl == std::string_view::npos
                                   ? std::string_view{}
                                   : body.substr(nl + 1).substr(0, body.substr(nl + 1).find('\n'));
    const bool a_newer = is_newer_version(a, b, sink);
    const bool b_newer = is_newer_version(b, a, sink);
    fuzz::check(!(a_newer && b_newer), "two versions each newer than the other");
    fuzz::check(!is_newer_version(a, a, sink), "a version newer than itself");

    // The check reads only listings that are valid UTF-8.
    if (utf8::position_error(body))
        return 0;
    const std::vector<std::string> versions = scan_listing(body);
    for (const std::string& v : versions)
        fuzz::check(version_form(v), "scan gave a text that is no version: " + v);
    if (size <= kMaxReferenceLength && versions != reference_scan(body))
        fuzz::fail("scan differs from the regular expression: got " +
                   format_version_list(versions) + ", expected " +
                   format_version_list(reference_scan(body)));

    const std::vector<std::string> sorted = sort_versions(versions);
    fuzz::check(std::is_permutation(sorted.begin(), sorted.end(), versions.begin(), versions.end()),
                "sorted versions are not the versions found");
    lines.lines.clear();
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        fuzz::check(!is_newer_version(sorted[i], sorted[i + 1], sink),
                    "sorted versions out of order: " + sorted[i] + " before " + sorted[i + 1]);
        if (!is_newer_version(sorted[i + 1], sorted[i], sink)) {
            // Equal values keep the order in which they were found.
            const auto first = std::find(versions.begin(), versions.end(), sorted[i]);
            const auto second = std::find(versions.begin(), versions.end(), sorted[i + 1]);
            fuzz::check(first < second, "equal versions lost their order");
        }
    }
    if (!sorted.empty())
        (void)is_newer_version(sorted.back(), "1.0.7", sink);
    fuzz::check(lines.lines.empty(), "comparison error for versions from the listing");
    return 0;
}
