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
};

// Receives the page piece by piece.
using TextSink = std::function<void(std::string_view piece)>;

// Writes the page: inline CSS only, no scripts, no outside links; images as
// data: URIs. Findings first, then per room its completion, its desks and its
// equipment folders. Every outside text is HTML-escaped. Prints on A4.
void write_site_report_html(const SiteReportInput& input, const TextSink& out);

} // namespace plotwell
