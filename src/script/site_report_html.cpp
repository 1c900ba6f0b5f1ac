#include "script/site_report_html.h"

#include <string>

#include "script/html_text.h"

namespace plotwell {

namespace {

constexpr const char* STYLE = R"css(
@page { size: A4; margin: 12mm; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10pt;
  color: #1d2329; margin: 0 auto; max-width: 190mm; padding: 8mm 0; }
h1 { font-size: 18pt; margin: 0 0 2mm; }
h2 { font-size: 13pt; margin: 8mm 0 2mm; border-bottom: 1.5pt solid #2f5d8a; padding-bottom: 1mm;
  break-after: avoid; page-break-after: avoid; }
h3 { font-size: 10.5pt; margin: 4mm 0 1.5mm; break-after: avoid; page-break-after: avoid; }
.meta { color: #5b6670; margin: 0 0 3mm; }
.totals { font-size: 11pt; margin: 0 0 4mm; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; margin: 0 0 3mm; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th, td { border: 0.5pt solid #c3cad1; padding: 1.2mm 1.6mm; text-align: left; vertical-align: top;
  overflow-wrap: anywhere; word-break: break-word; }
th { background: #e9eef3; font-weight: 600; }
.c-folder { width: 26%; } .c-kind { width: 12%; } .c-codes { width: 30%; } .c-room { width: 18%; }
.c-fkind { width: 24%; } .c-detail { width: 32%; } .c-num { width: 18%; } .c-bar { width: 46%; }
.code { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 9pt; display: block; }
.sym { color: #5b6670; font-size: 8pt; }
.none { color: #a0a8b0; }
.photos { display: flex; flex-wrap: wrap; gap: 1.5mm; }
figure { margin: 0; width: 27mm; break-inside: avoid; page-break-inside: avoid; }
figure img, figure .ph { display: block; max-width: 27mm; max-height: 27mm; border: 0.5pt solid #c3cad1; }
figure .ph { width: 27mm; height: 20mm; background: #eef1f4; color: #5b6670; font-size: 8pt;
  text-align: center; line-height: 20mm; }
figcaption { font-size: 7pt; color: #5b6670; overflow-wrap: anywhere; }
.bar { background: #e3e7eb; height: 3mm; border-radius: 1.5mm; overflow: hidden; }
.bar span { display: block; height: 100%; background: #3c8d5a; }
.k-duplicate-code td:first-child, .k-duplicate-photo td:first-child { border-left: 2mm solid #b3261e; }
.k-unreadable-photo td:first-child { border-left: 2mm solid #d9822b; }
.k-desk-without-photo td:first-child, .k-desk-without-code td:first-child { border-left: 2mm solid #e0b000; }
.k-equipment-without-photo td:first-child { border-left: 2mm solid #8aa1b5; }
.ok { color: #3c8d5a; }
@media print { body { padding: 0; max-width: none; } }
)css";

class Page {
public:
    explicit Page(const TextSink& out) : out_(out) {}
    Page& raw(std::string_view text) {
        out_(text);
        return *this;
    }
    Page& text(std::string_view text) {
        out_(html_escape(text));
        return *this;
    }
    Page& number(std::size_t n) {
        out_(std::to_string(n));
        return *this;
    }

private:
    const TextSink& out_;
};

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void write_finding_detail(Page& page, const Finding& f) {
    switch (f.kind) {
    case FindingKind::DuplicateCode:
    case FindingKind::DuplicatePhoto:
        page.raw(f.kind == FindingKind::DuplicateCode ? "Code " : "MD5 ");
        page.raw("<span class=\"code\">").text(f.subject).raw("</span>in ");
        for (std::size_t i = 0; i < f.folders.size(); ++i)
            page.raw(i > 0 ? ", " : "").text(f.folders[i]);
        break;
    case FindingKind::UnreadablePhoto:
        page.text(f.subject).raw(": ").text(f.reason);
        break;
    case FindingKind::FailedItem:
    case FindingKind::ChangedDuringRun:
    case FindingKind::PhotoNotInAllPhotos:
        page.text(f.subject);
        if (!f.reason.empty())
            page.raw(": ").text(f.reason);
        break;
    default:
        break;
    }
}

void write_findings(Page& page, const SiteCheckResult& result) {
    page.raw("<h2>Findings</h2>\n");
    if (result.findings.empty()) {
        page.raw("<p class=\"ok\">No findings.</p>\n");
        return;
    }
    page.raw("<table><thead><tr><th class=\"c-fkind\">Finding</th><th class=\"c-room\">Room</th>"
             "<th>Folder</th><th class=\"c-detail\">Detail</th></tr></thead><tbody>\n");
    for (const Finding& f : result.findings) {
        page.raw("<tr class=\"k-").raw(finding_kind_name(f.kind)).raw("\"><td>")
            .raw(finding_kind_title(f.kind)).raw("</td><td>").text(f.room).raw("</td><td>")
            .text(f.folder).raw(" <span class=\"sym\">").text(f.folder_kind).raw("</span></td><td>");
        write_finding_detail(page, f);
        page.raw("</td></tr>\n");
    }
    page.raw("</tbody></table>\n");
}

struct RoomSpan {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t desks = 0;
    std::size_t documented = 0;
};

// Folders of one room come together; a room is a run of equal room names.
std::vector<RoomSpan> room_spans(const std::vector<CheckFolder>& folders) {
    std::vector<RoomSpan> spans;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (spans.empty() || folders[i].room != folders[spans.back().first].room)
            spans.push_back({i, i, 0, 0});
        RoomSpan& span = spans.back();
        span.end = i + 1;
        if (folders[i].is_desk()) {
            ++span.desks;
            if (!folders[i].codes.empty())
                ++span.documented;
        }
    }
    return spans;
}

void write_overview(Page& page, const std::vector<CheckFolder>& folders,
                    const std::vector<RoomSpan>& spans) {
    page.raw("<h2>Rooms</h2>\n");
    if (spans.empty()) {
        page.raw("<p class=\"none\">No available section: nothing to check.</p>\n");
        return;
    }
    page.raw("<table><thead><tr><th>Room</th><th class=\"c-num\">Desks documented</th>"
             "<th class=\"c-bar\">Completion</th></tr></thead><tbody>\n");
    for (const RoomSpan& span : spans) {
        const unsigned percent =
            span.desks == 0 ? 100u : static_cast<unsigned>(span.documented * 100 / span.desks);
        page.raw("<tr><td>").text(folders[span.first].room).raw("</td><td>").number(span.documented)
            .raw(" of ").number(span.desks).raw(" (").number(percent)
            .raw("%)</td><td><div class=\"bar\"><span style=\"width:").number(percent)
            .raw("%\"></span></div></td></tr>\n");
    }
    page.raw("</tbody></table>\n");
}

void write_codes(Page& page, const CheckFolder& folder) {
    if (folder.codes.empty()) {
        page.raw("<span class=\"none\">none</span>");
        return;
    }
    for (const CheckCode& code : folder.codes) {
        page.raw("<span class=\"code\">").text(code.text);
        if (!code.symbology.empty())
            page.raw(" <span class=\"sym\">").text(code.symbology).raw("</span>");
        page.raw("</span>");
    }
}

std::string extension_label(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string("photo") : name.substr(dot + 1);
}

void write_photos(Page& page, const CheckFolder& folder, const std::vector<std::string>* thumbs) {
    if (folder.photos.empty()) {
        page.raw("<span class=\"none\">no photo</span>");
        return;
    }
    page.raw("<div class=\"photos\">");
    for (std::size_t i = 0; i < folder.photos.size(); ++i) {
        const CheckPhoto& photo = folder.photos[i];
        page.raw("<figure>");
        if (thumbs != nullptr && i < thumbs->size() && !(*thumbs)[i].empty())
            page.raw("<img alt=\"\" src=\"data:image/jpeg;base64,").raw(base64((*thumbs)[i]))
                .raw("\">");
        else
            page.raw("<div class=\"ph\">").text(extension_label(photo.name)).raw("</div>");
        page.raw("<figcaption>").text(photo.name).raw("</figcaption></figure>");
    }
    page.raw("</div>");
}

void write_room(Page& page, const SiteReportInput& input, const RoomSpan& span) {
    const std::vector<CheckFolder>& folders = input.folders;
    page.raw("<h2>").text(folders[span.first].room).raw("</h2>\n<p class=\"meta\">")
        .number(span.documented).raw(" of ").number(span.desks).raw(" desks documented</p>\n");
    for (const bool desks : {true, false}) {
        bool opened = false;
        for (std::size_t i = span.first; i < span.end; ++i) {
            const CheckFolder& folder = folders[i];
            if (folder.is_desk() != desks)
                continue;
            if (!opened) {
                page.raw(desks ? "<h3>Desks</h3>\n" : "<h3>Equipment</h3>\n");
                page.raw("<table><thead><tr><th class=\"c-folder\">")
                    .raw(desks ? "Desk" : "Folder").raw("</th><th class=\"c-codes\">Codes</th>")
                    .raw("<th>Photos</th></tr></thead><tbody>\n");
                opened = true;
            }
            const std::string name = folder.folder.substr(folder.folder.rfind('/') + 1);
            page.raw("<tr><td>").text(name);
            if (!desks)
                page.raw(" <span class=\"sym\">").text(folder.kind).raw("</span>");
            else if (!folder.locator.empty() && folder.locator != name)
                page.raw(" <span class=\"sym\">").text(folder.locator).raw("</span>");
            page.raw("</td><td>");
            write_codes(page, folder);
            page.raw("</td><td>");
            write_photos(page, folder, i < input.thumbnails.size() ? &input.thumbnails[i] : nullptr);
            page.raw("</td></tr>\n");
        }
        if (opened)
            page.raw("</tbody></table>\n");
    }
}

} // namespace

void write_site_report_html(const SiteReportInput& input, const TextSink& out) {
    Page page(out);
    const SiteCheckResult& result = input.result;
    page.raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
        .text(input.site_name).raw(" - site report</title>\n<style>").raw(STYLE)
        .raw("</style>\n</head>\n<body>\n<h1>Site report: ").text(input.site_name)
        .raw("</h1>\n<p class=\"meta\">Run ").text(input.run_time).raw("</p>\n<p class=\"totals\">")
        .number(result.desks_documented).raw(" of ").number(result.desks)
        .raw(" desks documented &middot; ").text(plural(result.codes, "code", "codes"))
        .raw(" &middot; ").text(plural(result.findings.size(), "finding", "findings")).raw("</p>\n");
    write_findings(page, result);
    const std::vector<RoomSpan> spans = room_spans(input.folders);
    write_overview(page, input.folders, spans);
    for (const RoomSpan& span : spans)
        write_room(page, input, span);
    page.raw("</body>\n</html>\n");
}

} // namespace plotwell
