#pragma once
// site_report.html: the handover page of a site, one self-contained file.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "script/site_check.h"

namespace plotwell {

inline constexpr const char* kSiteReportFile = "site_report.html";

struct SiteReportInput {
    std::string site_name;
    std::string run_time; // as it should read, e.g. "2026-12-16 12:40 UTC"
    const std::vector<CheckFolder>& folders;
    const SiteCheckResult& result;
    // JPEG bytes of a thumbnail per photo, parallel to folders[i].photos; an
    // empty text (or a missing entry) shows a placeholder.
    const std::vector<std::vector<std::string>>& thumbnails;
    // When the photos were taken, as it should read ("2026-12-01 09:12 to
    // 2026-12-03 16:40"); empty: not known.
    std::string surveyed{};
    // When and by whom the review was last changed ("2026-12-16 12:40 by
    // ana"); empty: never reviewed.
    std::string reviewed{};
};

// Receives the page piece by piece.
using TextSink = std::function<void(std::string_view piece)>;

// Writes the page: inline CSS only, no scripts, nothing fetched from
// elsewhere; thumbnails as data: URIs, each a link to its photo file
// (relative to the site folder, where the page is written). It opens with
// its verdict ("Complete" / "Not complete: N open items") and the open items
// grouped by what to do about them, then per room its completion (desks and
// equipment), its desks and its equipment folders. Every outside text is
// HTML-escaped. Prints on A4.
void write_site_report_html(const SiteReportInput& input, const TextSink& out);

// A symbology's name in plain words: "CODE-128" and "Code128" read
// "Code 128", "QR-Code" "QR Code"; a name not known stays as it is.
std::string symbology_words(std::string_view name);

// A relative path as a URL path: each part percent-encoded but for
// unreserved characters, '/' between parts.
std::string url_path(std::string_view path);

} // namespace plotwell
