/*
 * Writes the site report as one HTML page, piece by piece, into the caller's sink. The room list
 * and the Links tables are built before the open items, which stand near the top but point at room
 * headings and folder cards written further down. Those jumps rest on numbers the writers share:
 * d- with a folder's place in input.folders, r- with a room's place in the span list, x- with a
 * finding's listed number. Changing one of these orders in a single place would send links to the
 * wrong target. Page keeps ready markup apart from text that has to be escaped.
 */
#include "script/site_report_html.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>

#include "script/html_text.h"
#include "script/site_verdict.h"

namespace plotwell {

namespace {

// Screen: desk cards in as many columns as fit. Print (A4): three columns of
// small cards, small thumbnails beside their names, the code index in two
// columns, so that a site of about fifty desks with a photo each takes at
// most three pages while every code and photo name stays readable.
constexpr const char* kStyle = R"css(
@page { size: A4; margin: 10mm; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10pt;
  color: #1d2329; margin: 0 auto; max-width: 1240px; padding: 16px 20px; line-height: 1.3; }
h1 { font-size: 18pt; margin: 0 0 4px; }
h2 { font-size: 13pt; margin: 18px 0 6px; border-bottom: 1.5pt solid #2f5d8a; padding-bottom: 2px;
  break-after: avoid; page-break-after: avoid; }
h3 { font-size: 10.5pt; margin: 8px 0 4px; break-after: avoid; page-break-after: avoid; }
a { color: #1f4f7a; text-decoration: none; }
a:hover { text-decoration: underline; }
.meta { color: #5b6670; margin: 0 0 6px; }
.verdict { font-size: 15pt; font-weight: 700; margin: 4px 0 6px; padding: 6px 10px;
  border-radius: 3px; display: flex; align-items: center; gap: 8px; }
.verdict.done { color: #1f5e36; background: #e3f1e7; border: 1pt solid #3c8d5a; }
.verdict.open { color: #7a1a14; background: #fbe9e7; border: 1pt solid #b3261e; }
.verdict .mark { font-size: 17pt; line-height: 1; }
.todo { margin: 0 0 4px 18px; padding: 0; }
.todo li { margin: 1px 0; }
.folder { color: #5b6670; font-weight: normal; font-size: 0.85em; }
.totals { font-size: 11pt; margin: 0 0 6px; }
.legend { display: flex; flex-wrap: wrap; gap: 4px 16px; margin: 0 0 6px; font-size: 8.5pt;
  color: #3b444c; padding: 0; list-style: none; }
.legend li { display: flex; align-items: center; gap: 5px; }
.sev { display: inline-block; width: 10px; height: 10px; border-radius: 2px; flex: none; }
.sev.s-wrong { background: #b3261e; } .sev.s-look { background: #d9822b; }
.sev.s-missing { background: #e0b000; } .sev.s-note { background: #8aa1b5; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; margin: 0 0 6px; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th, td { border: 0.5pt solid #c3cad1; padding: 3px 5px; text-align: left; vertical-align: top;
  overflow-wrap: anywhere; word-break: break-word; }
th { background: #e9eef3; font-weight: 600; }
.c-n { width: 4%; } .c-fkind { width: 20%; } .c-room { width: 16%; } .c-folder { width: 26%; }
.c-num { width: 18%; } .c-bar { width: 30%; }
tr.f td:first-child { border-left-width: 6px; }
tr.s-wrong td:first-child { border-left-color: #b3261e; }
tr.s-look td:first-child { border-left-color: #d9822b; }
tr.s-missing td:first-child { border-left-color: #e0b000; }
tr.s-note td:first-child { border-left-color: #8aa1b5; }
tr.f, tr.f td { background: none; }
.code { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 9pt; }
.codes .code { display: block; }
.sym { color: #5b6670; font-size: 8pt; font-family: "DejaVu Sans", sans-serif; }
.typed { color: #6a4a9c; font-size: 8pt; font-family: "DejaVu Sans", sans-serif;
  border: 0.5pt solid #6a4a9c; border-radius: 2px; padding: 0 2px; }
.codes del { color: #8a949d; }
.nolabel { display: block; color: #3b444c; font-style: italic; }
.none { color: #8a949d; }
.bar { background: #e3e7eb; height: 8px; border-radius: 4px; overflow: hidden; margin-top: 3px; }
.bar span { display: block; height: 100%; background: #3c8d5a; }
.ok { color: #3c8d5a; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(290px, 1fr)); gap: 6px;
  margin: 0 0 6px; }
.card { border: 0.5pt solid #c3cad1; border-radius: 3px; padding: 4px 6px; break-inside: avoid;
  page-break-inside: avoid; min-width: 0; }
.card.has-f { border-left: 4px solid #d9822b; }
.card.has-f.s-wrong { border-left-color: #b3261e; }
.card.has-f.s-missing { border-left-color: #e0b000; }
.card.has-f.s-note { border-left-color: #8aa1b5; }
.card:target, tr:target { outline: 2px solid #2f5d8a; }
.ch { display: flex; align-items: baseline; gap: 6px; flex-wrap: wrap; font-weight: 600; }
.ch .links { margin-left: auto; font-weight: normal; font-size: 8pt; }
.ch .links a { margin-left: 3px; }
.codes { margin: 2px 0; overflow-wrap: anywhere; }
.photos { display: flex; flex-wrap: wrap; gap: 4px; }
figure { margin: 0; min-width: 0; }
figure a { display: block; }
figure img, figure .ph { display: block; width: 160px; height: 120px; object-fit: cover;
  border: 0.5pt solid #c3cad1; }
figure .ph { background: #eef1f4; color: #5b6670; font-size: 8pt; text-align: center;
  line-height: 120px; overflow: hidden; }
.index { columns: 2 300px; column-gap: 16px; font-size: 9pt; }
.index div { break-inside: avoid; padding: 1px 0; border-bottom: 0.5pt solid #e3e7eb;
  overflow-wrap: anywhere; }
@media print {
  body { padding: 0; max-width: none; font-size: 7.5pt; line-height: 1.2; }
  h1 { font-size: 13pt; }
  h2 { font-size: 10pt; margin: 6px 0 3px; }
  h3 { font-size: 8.5pt; margin: 4px 0 2px; }
  .totals { font-size: 8.5pt; margin: 0 0 3px; }
  .meta, .legend { font-size: 7pt; margin: 0 0 3px; }
  th, td { padding: 1px 3px; }
  .code { font-size: 7pt; }
  .sym { font-size: 6pt; }
  .verdict { font-size: 12pt; padding: 3px 6px; margin: 2px 0 4px; }
  .verdict .mark { font-size: 13pt; }
  .cards { grid-template-columns: repeat(3, minmax(0, 1fr)); gap: 2px 4px; }
  .card { padding: 1px 3px; border-radius: 0; }
  .card:target, tr:target { outline: none; }
  .ch .links { font-size: 6.5pt; }
  .photos { gap: 1mm; }
  figure img, figure .ph { width: 31mm; height: 23.25mm; }
  figure .ph { line-height: 23.25mm; font-size: 6pt; }
  .bar { height: 5px; }
  .index { columns: 3; column-gap: 8px; font-size: 6.5pt; }
  .index .code { font-size: 6.5pt; }
  a { color: inherit; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)css";

// Chains pieces of output into the sink. raw passes markup on as it stands, so it is for literals,
// class names and base64; names, codes, reasons and other words that come from the site have to go
// through text.
class Page {
public:
    explicit Page(const TextSink& out) : out_(out) {}
    Page& raw(std::string_view text) {
        out_(text);
        return *this;
    }
    // Also used inside double-quoted attributes (href, title, alt), so the escaping has to cover
    // quotes as well as angle brackets and ampersands.
    Page& text(std::string_view text) {
        out_(html_escape(text));
        return *this;
    }
    Page& number(std::size_t n) {
        out_(std::to_string(n));
        return *this;
    }

private:
    // A reference, not a copy: the sink has to outlive the page. write_site_report_html meets this
    // by keeping its Page in a local variable.
    const TextSink& out_;
};

// Zero takes the plural form: 0 gives "0 codes", 1 gives "1 code", 2 gives "2 codes".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Four severities, each with its colour in the legend, the findings and the
// cards.
enum class Severity { Wrong, Look, Missing, Note };

// css has to match a class in kStyle, because the legend's swatch, the finding's row and the
// folder's card take their colour from it. name and meaning are written with raw, so they have to
// be valid HTML as they stand.
struct SeverityInfo {
    const char* css;
    const char* name;
    const char* meaning;
};

// Indexed by the value of Severity, so the rows have to stand in the order of the enum. That order
// runs from worst to mildest, which write_card relies on to find a folder's worst finding.
constexpr SeverityInfo kSeverities[] = {
    {"s-wrong", "Wrong or left out",
     "a step of the run did not finish, no room switched on, a setting or the review not read, "
     "a code or photo in two places, a photo showing another folder's location label"},
    {"s-look", "Needs a look",
     "a photo outside the plan, one left in the Inbox, one that cannot be read or whose readings "
     "of one label disagree, a typed code for a folder not in the plan"},
    {"s-missing", "Missing", "a desk without photo or without code"},
    {"s-note", "Missing equipment", "equipment without photo"},
};

// A kind without a case of its own, such as DuplicateCode or FailedItem, gets the worst severity.
// A kind added to FindingKind therefore shows as Wrong until it is listed here. The legend's
// meanings are plain text in kSeverities and have to be changed by hand when a kind moves.
Severity severity_of(FindingKind kind) {
    switch (kind) {
    case FindingKind::ReviewOutsidePlan:
    case FindingKind::PhotoOutsidePlan:
    case FindingKind::PhotoInInbox:
    case FindingKind::ReadingsDisagree:
    case FindingKind::UnreadablePhoto:
        return Severity::Look;
    case FindingKind::DeskWithoutPhoto:
    case FindingKind::DeskWithoutCode:
        return Severity::Missing;
    case FindingKind::EquipmentWithoutPhoto:
        return Severity::Note;
    default:
        return Severity::Wrong;
    }
}

const SeverityInfo& info_of(Severity severity) {
    // There is no bounds check: a new Severity value needs its row in kSeverities at the same
    // time.
    return kSeverities[static_cast<std::size_t>(severity)];
}

// One room as the page shows it: a row of the rooms table and a section of cards. Its counts come
// from the folders themselves, while the totals at the head of the page come from SiteCheckResult.
struct RoomSpan {
    std::string room;
    // Taken from the first folder that names the room; later folders of the same room do not
    // change it.
    std::string room_folder;
    std::vector<std::size_t> folders; // indices of its desk and equipment folders, site order
    std::size_t desks = 0;
    // Desks with at least one code, read or typed, or marked as without label. A photo alone does
    // not make a desk documented.
    std::size_t documented = 0;
    std::size_t equipment = 0;
    std::size_t equipment_done = 0; // with a photo (or a code, or marked as without label)
};

// The rooms in the order their folders first come; photos outside the plan
// are shown on their own.
std::vector<RoomSpan> room_spans(const std::vector<CheckFolder>& folders) {
    std::vector<RoomSpan> spans;
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const CheckFolder& folder = folders[i];
        if (folder.is_outside_plan())
            continue;
        // spans.size() is the place a new room is about to get. For a room already known
        // try_emplace changes nothing and gives back its old place: folders of rooms A, B, A yield
        // two spans, and A's span lists the folders 0 and 2.
        auto [it, fresh] = index.try_emplace(folder.room, spans.size());
        if (fresh)
            spans.push_back({folder.room, folder.room_folder, {}, 0, 0, 0, 0});
        // Taken after the push_back, which may move the spans and leave an earlier reference
        // dangling.
        RoomSpan& span = spans[it->second];
        span.folders.push_back(i);
        if (folder.is_desk()) {
            ++span.desks;
            if (!folder.codes.empty() || folder.no_label)
                ++span.documented;
        } else {
            ++span.equipment;
            // Equipment needs less than a desk: a photo is enough even when no code was read from
            // it.
            if (!folder.photos.empty() || !folder.codes.empty() || folder.no_label)
                ++span.equipment_done;
        }
    }
    return spans;
}

// The findings' indices in the order the report lists them: grouped by what
// to do about them, in the check's order within a group.
std::vector<std::size_t> listed_order(const std::vector<Finding>& findings) {
    std::vector<std::size_t> order(findings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The order of the OpenItemAction values decides which group comes first. If findings 0 to 3
    // have actions ranked 2, 0, 2, 1, the result is 1, 3, 0, 2: findings 0 and 2 share an action
    // and keep their order.
    std::stable_sort(order.begin(), order.end(), [&findings](std::size_t a, std::size_t b) {
        return open_item_action(findings[a].kind) < open_item_action(findings[b].kind);
    });
    return order;
}

// Where each finding points to, which findings each folder has and the
// number each finding is listed under.
class Links {
public:
    // number_ is the inverse of order_, counted from 1. With order_ 1, 3, 0, 2 it becomes 3, 1, 4,
    // 2, so finding 0 is listed as number 3. `spans` has to be the same list the room sections are
    // written from, because the places stored here become their anchors.
    Links(const SiteReportInput& input, const std::vector<RoomSpan>& spans)
        : order_(listed_order(input.result.findings)), number_(order_.size()) {
        for (std::size_t i = 0; i < order_.size(); ++i)
            number_[order_[i]] = i + 1;
        // emplace keeps the first entry, so if a folder path came twice, links would go to the
        // earlier card.
        for (std::size_t i = 0; i < input.folders.size(); ++i)
            folder_index_.emplace(input.folders[i].folder, i);
        for (std::size_t i = 0; i < spans.size(); ++i)
            room_index_.emplace(spans[i].room, i);
        by_folder_.resize(input.folders.size());
        const std::vector<Finding>& findings = input.result.findings;
        for (std::size_t n = 0; n < findings.size(); ++n) {
            // A finding about several folders names them in `folders`; otherwise its single
            // `folder` is used. With both empty it belongs to no card and shows in the open items
            // alone.
            std::vector<std::string> where = findings[n].folders;
            if (where.empty() && !findings[n].folder.empty())
                where.push_back(findings[n].folder);
            // Findings are visited in rising order of n, so a look at the last entry is enough to
            // keep a finding from being listed twice on one card when it names the folder more
            // than once. Folders that have no card are passed over.
            for (const std::string& folder : where)
                if (const auto i = folder_of(folder);
                    i && (by_folder_[*i].empty() || by_folder_[*i].back() != n))
                    by_folder_[*i].push_back(n);
        }
    }

    // Gives the folder's place in input.folders, which is also the number in its card's anchor, or
    // nullopt for a path that has no card. Callers then write the path without a link.
    std::optional<std::size_t> folder_of(const std::string& folder) const {
        const auto it = folder_index_.find(folder);
        return it == folder_index_.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::size_t> room_of(const std::string& room) const {
        const auto it = room_index_.find(room);
        return it == room_index_.end() ? std::nullopt : std::optional(it->second);
    }
    // `folder` is a place in input.folders and is not checked. The indices returned refer to the
    // check's own order of findings; number_of turns them into the numbers the reader sees.
    const std::vector<std::size_t>& findings_of(std::size_t folder) const {
        return by_folder_[folder];
    }
    // The findings in listed order, and the number finding `n` is listed under.
    const std::vector<std::size_t>& order() const { return order_; }
    std::size_t number_of(std::size_t n) const { return number_[n]; }

private:
    // Has to stay declared before number_: members are initialised in order of declaration, and
    // the size of number_ is taken from this one.
    std::vector<std::size_t> order_;
    std::vector<std::size_t> number_;
    std::unordered_map<std::string, std::size_t> folder_index_;
    std::unordered_map<std::string, std::size_t> room_index_;
    std::vector<std::vector<std::size_t>> by_folder_;
};

// The last part of a folder path.
std::string last_part(const std::string& folder) {
    // A path without a slash comes back whole, because npos + 1 wraps to 0. "hall/desk-4" gives
    // "desk-4".
    return folder.substr(folder.rfind('/') + 1);
}

// Codes in a finding's detail, one after another.
void code_list(Page& page, const std::vector<std::string>& codes) {
    // An empty list writes nothing, so a caller that wants words for that case has to write them
    // itself.
    for (std::size_t i = 0; i < codes.size(); ++i)
        page.raw(i > 0 ? ", " : "").raw("<span class=\"code\">").text(codes[i]).raw("</span>");
}

// Writes the path, with the photo's name after it when one is given, as a link to the folder's
// card, not to the photo file. A folder without a card is written as plain text, so the page gets
// no link without a target.
void folder_link(Page& page, const Links& links, const std::string& folder,
                 const std::string& photo = {}) {
    const auto i = links.folder_of(folder);
    if (i)
        page.raw("<a href=\"#d-").number(*i).raw("\">");
    page.text(folder);
    if (!photo.empty())
        page.raw("/").text(photo);
    if (i)
        page.raw("</a>");
}

// Which fields of the finding carry meaning depends on its kind. `subject`, for example, is the
// code for DuplicateCode but the photo's name for UnreadablePhoto, so a new kind has to fill the
// fields that its case reads here.
void write_finding_detail(Page& page, const Links& links, const Finding& f) {
    switch (f.kind) {
    case FindingKind::DuplicateCode:
        page.raw("Code <span class=\"code\">").text(f.subject).raw("</span> in ");
        for (std::size_t i = 0; i < f.folders.size(); ++i) {
            page.raw(i > 0 ? ", " : "");
            folder_link(page, links, f.folders[i]);
            // The tag is set folder by folder, since the same code can be read from a photo in one
            // folder and typed for another.
            if (std::find(f.typed_in.begin(), f.typed_in.end(), f.folders[i]) != f.typed_in.end())
                page.raw(" <span class=\"typed\">typed</span>");
        }
        break;
    case FindingKind::DuplicatePhoto:
        page.raw("The same photo as ");
        for (std::size_t i = 0; i < f.folders.size(); ++i) {
            page.raw(i > 0 ? ", " : "");
            // `photos` runs parallel to `folders`. Where it is shorter, the finding's subject
            // stands in as the photo's name, which also keeps the index within range.
            folder_link(page, links, f.folders[i], i < f.photos.size() ? f.photos[i] : f.subject);
        }
        break;
    case FindingKind::UnreadablePhoto:
        folder_link(page, links, f.folder, f.subject);
        page.raw(": ").text(f.reason);
        break;
    case FindingKind::PhotoOfAnotherFolder:
        folder_link(page, links, f.folder, f.subject);
        page.raw(" shows the location label of ");
        folder_link(page, links, f.other_folder);
        break;
    case FindingKind::ReadingsDisagree:
        folder_link(page, links, f.folder, f.subject);
        page.raw(": one label read as ");
        code_list(page, f.codes);
        break;
    case FindingKind::PhotoOutsidePlan:
        folder_link(page, links, f.folder, f.subject);
        page.raw(": ");
        if (f.codes.empty())
            page.raw("<span class=\"none\">no code</span>");
        code_list(page, f.codes);
        break;
    case FindingKind::UnreadSetting:
    case FindingKind::ReviewUnreadable:
        page.text(f.reason);
        break;
    case FindingKind::ReviewOutsidePlan:
        // Written as text without a link, because a folder outside the plan has no place among the
        // desks and equipment a card could be expected for.
        page.text(f.folder);
        for (const std::string& code : f.codes)
            page.raw(", <span class=\"code\">")
                .text(code)
                .raw("</span> <span class=\"typed\">typed</span>");
        if (!f.reason.empty())
            page.raw(", ").text(f.reason);
        break;
    case FindingKind::NoRoomSwitchedOn:
        page.raw("Switch rooms on in the editor: nothing was made or checked.");
        break;
    case FindingKind::FailedItem:
    case FindingKind::ChangedDuringRun:
    case FindingKind::PhotoNotInAllPhotos:
    case FindingKind::PhotoInInbox:
        // Some items of a run belong to no folder. These show the subject by itself, without the
        // slash that folder_link would put in front of it.
        if (f.folder.empty())
            page.text(f.subject);
        else
            folder_link(page, links, f.folder, f.subject);
        if (!f.reason.empty())
            page.raw(": ").text(f.reason);
        break;
    // For the remaining kinds, such as a desk without photo, the title in the row already says
    // what is wrong, so the folder is enough.
    default:
        folder_link(page, links, f.folder);
        break;
    }
}

void write_legend(Page& page) {
    page.raw("<ul class=\"legend\">");
    for (const SeverityInfo& s : kSeverities)
        page.raw("<li><span class=\"sev ")
            .raw(s.css)
            .raw("\"></span><b>")
            .raw(s.name)
            .raw("</b>: ")
            .raw(s.meaning)
            .raw("</li>");
    page.raw("</ul>\n");
}

// `number` is the listed number, counted from 1. It serves as the row's visible number and as its
// x- anchor, and has to equal what Links::number_of gives for this finding, since the cards link
// by that value.
void write_finding_row(Page& page, const Links& links, const Finding& f, std::size_t number) {
    page.raw("<tr id=\"x-")
        .number(number)
        .raw("\" class=\"f ")
        .raw(info_of(severity_of(f.kind)).css)
        .raw(" k-")
        .raw(finding_kind_name(f.kind))
        .raw("\"><td>")
        .number(number)
        .raw("</td><td>")
        .text(finding_kind_title(f.kind))
        .raw("</td><td>");
    // A room gets a link only if it has a section of its own. A room known just from folders
    // outside the plan, or an empty room name, has no span and is written as text.
    if (const auto room = links.room_of(f.room))
        page.raw("<a href=\"#r-").number(*room).raw("\">").text(f.room).raw("</a>");
    else
        page.text(f.room);
    page.raw("</td><td>");
    write_finding_detail(page, links, f);
    page.raw("</td></tr>\n");
}

// The open items, grouped by what to do about them, each group a table.
void write_open_items(Page& page, const SiteReportInput& input, const Links& links) {
    const std::vector<Finding>& findings = input.result.findings;
    page.raw("<h2 id=\"open\">Open items</h2>\n");
    if (findings.empty()) {
        page.raw("<p class=\"ok\">Nothing is left to do.</p>\n");
        return;
    }
    write_legend(page);
    const std::vector<std::size_t>& order = links.order();
    // The header does not advance `at`; the row loop at the end does, by moving it up to `end`.
    // Each pass covers at least one finding, since the one at `at` matches its own action, so the
    // loop comes to an end.
    for (std::size_t at = 0; at < order.size();) {
        const OpenItemAction action = open_item_action(findings[order[at]].kind);
        std::size_t end = at;
        // Finds the end of a run of equal actions. This gives one table per action only because
        // listed_order has sorted by action; in another order an action could head several tables.
        while (end < order.size() && open_item_action(findings[order[end]].kind) == action)
            ++end;
        page.raw("<h3>")
            .text(open_item_action_title(action))
            .raw(" <span class=\"folder\">(")
            .number(end - at)
            .raw(")</span></h3>\n<table><thead><tr><th class=\"c-n\">#</th>"
                 "<th class=\"c-fkind\">Item</th><th class=\"c-room\">Room</th><th>Detail</th>"
                 "</tr></thead><tbody>\n");
        // Numbering goes on across the tables. If the first group holds three findings, its rows
        // are 1 to 3 and the next table begins with 4. at + 1 is the same number the Links
        // constructor stored for order[at].
        for (; at < end; ++at)
            write_finding_row(page, links, findings[order[at]], at + 1);
        page.raw("</tbody></table>\n");
    }
}

// The folder's name is added only when it differs from the room's, so that the usual case does not
// show the same words twice.
void room_name(Page& page, const RoomSpan& span) {
    page.text(span.room);
    if (!span.room_folder.empty() && span.room_folder != span.room)
        page.raw(" <span class=\"folder\">folder ").text(span.room_folder).raw("</span>");
}

void write_overview(Page& page, const std::vector<RoomSpan>& spans) {
    page.raw("<h2>Rooms</h2>\n");
    if (spans.empty()) {
        page.raw("<p class=\"none\">No available section: nothing to check.</p>\n");
        return;
    }
    page.raw("<table><thead><tr><th>Room</th><th class=\"c-num\">Desks documented</th>"
             "<th class=\"c-num\">Equipment photographed</th>"
             "<th class=\"c-bar\">Completion</th></tr></thead><tbody>\n");
    // A room without desks or without equipment gets the words in `none` instead of "0 of 0",
    // which would look like work still open.
    const auto count = [&page](std::size_t done, std::size_t all, const char* none) {
        if (all == 0)
            page.raw("<span class=\"none\">").raw(none).raw("</span>");
        else
            page.number(done).raw(" of ").number(all);
    };
    for (std::size_t r = 0; r < spans.size(); ++r) {
        const RoomSpan& span = spans[r];
        page.raw("<tr><td><a href=\"#r-").number(r).raw("\">");
        room_name(page, span);
        page.raw("</a></td><td>");
        count(span.documented, span.desks, "no desks");
        page.raw("</td><td>");
        count(span.equipment_done, span.equipment, "no equipment");
        page.raw("</td><td>");
        // Desks and equipment alike: a room is done when both are.
        const std::size_t all = span.desks + span.equipment;
        // Keeps the division below from dividing by zero; the row still has to be closed before
        // going on to the next room.
        if (all == 0) {
            page.raw("</td></tr>\n");
            continue;
        }
        const std::size_t done = span.documented + span.equipment_done;
        // Integer division rounds down, so 100% appears only when nothing is open: 199 of 200
        // gives 99. The same value is the width of the bar.
        const unsigned percent = static_cast<unsigned>(done * 100 / all);
        page.number(done)
            .raw(" of ")
            .number(all)
            .raw(" (")
            .number(percent)
            .raw("%)<div class=\"bar\"><span style=\"width:")
            .number(percent)
            .raw("%\"></span></div></td></tr>\n");
    }
    page.raw("</tbody></table>\n");
}

// A code's symbology, or the tag of a code typed by hand.
void write_code_source(Page& page, const CheckCode& code) {
    // Typed goes first: a typed code shows the tag even if a symbology is set. A code that is
    // neither typed nor has a symbology gets no addition.
    if (code.typed)
        page.raw(" <span class=\"typed\">typed</span>");
    else if (!code.symbology.empty())
        page.raw(" <span class=\"sym\">").text(symbology_words(code.symbology)).raw("</span>");
}

// The folder's codes, read then typed; a desk without label says so and
// why; texts struck as wrong in the review follow, struck through.
void write_codes(Page& page, const CheckFolder& folder) {
    page.raw("<div class=\"codes\">");
    // The reason for a missing label takes the place of "no code". It does not end the list: codes
    // that the folder has all the same are still written below it.
    if (folder.no_label)
        page.raw("<span class=\"nolabel\">No label: ").text(*folder.no_label).raw("</span>");
    else if (folder.codes.empty())
        page.raw("<span class=\"none\">no code</span>");
    for (const CheckCode& code : folder.codes) {
        page.raw("<span class=\"code\">").text(code.text);
        write_code_source(page, code);
        page.raw("</span>");
    }
    for (const std::string& text : folder.rejected)
        page.raw("<span class=\"code\"><del>")
            .text(text)
            .raw("</del> <span class=\"sym\">struck</span></span>");
    page.raw("</div>");
}

std::string extension_label(const std::string& name) {
    // Text for the box that replaces a missing thumbnail. The last dot counts, so "a.b.heic" gives
    // "heic"; a name without a dot gives "photo".
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string("photo") : name.substr(dot + 1);
}

// Each photo as a thumbnail that opens the photo file; its name shows on
// hovering, not under every thumbnail.
void write_photos(Page& page, const CheckFolder& folder, const std::vector<std::string>* thumbs) {
    if (folder.photos.empty()) {
        page.raw("<span class=\"none\">no photo</span>");
        return;
    }
    page.raw("<div class=\"photos\">");
    for (std::size_t i = 0; i < folder.photos.size(); ++i) {
        const CheckPhoto& photo = folder.photos[i];
        // The link is relative, so it works while the report lies in the site folder, above the
        // desk and equipment folders. The thumbnails are part of the page itself and show even
        // when it is opened elsewhere.
        page.raw("<figure><a href=\"")
            .text(url_path(folder.folder + "/" + photo.name))
            .raw("\" title=\"")
            .text(photo.name)
            .raw("\">");
        // The thumbnails run parallel to the folder's photos. No list, a list that is too short
        // and an empty entry all lead to the box with the file's extension, so one photo without a
        // thumbnail does not shift the others. The bytes have to be JPEG, as the data URL declares
        // them so.
        if (thumbs != nullptr && i < thumbs->size() && !(*thumbs)[i].empty())
            page.raw("<img alt=\"")
                .text(photo.name)
                .raw("\" src=\"data:image/jpeg;base64,")
                .raw(base64((*thumbs)[i]))
                .raw("\">");
        else
            page.raw("<div class=\"ph\">").text(extension_label(photo.name)).raw("</div>");
        page.raw("</a></figure>");
    }
    page.raw("</div>");
}

// `i` is the folder's place in input.folders. It picks the findings and thumbnails and becomes the
// d- anchor, so a card may be written just once per folder; the room sections and the part for
// photos outside the plan divide the folders between them.
void write_card(Page& page, const SiteReportInput& input, const Links& links, std::size_t i) {
    const CheckFolder& folder = input.folders[i];
    const std::vector<std::size_t>& findings = links.findings_of(i);
    page.raw("<div class=\"card");
    if (!findings.empty()) {
        // Starts at the mildest value and takes the minimum, because worse severities have smaller
        // values: a folder with a Missing and a Look finding is marked Look. kStyle has no
        // separate card rule for s-look; the plain has-f rule already carries that colour.
        Severity worst = Severity::Note;
        for (const std::size_t n : findings)
            worst = std::min(worst, severity_of(input.result.findings[n].kind));
        page.raw(" has-f ").raw(info_of(worst).css);
    }
    page.raw("\" id=\"d-").number(i).raw("\"><div class=\"ch\"><span>");
    // A card in a room section stands under the room's heading, so the last part of the path is
    // enough. Outside the plan there is no such heading and the whole path is needed.
    const std::string name = folder.is_outside_plan() ? folder.folder : last_part(folder.folder);
    page.text(name).raw("</span>");
    // Equipment shows its kind. A desk shows its locator, but only when that is not already the
    // name on the card.
    if (folder.is_equipment())
        page.raw("<span class=\"sym\">").text(folder.kind).raw("</span>");
    else if (folder.is_desk() && !folder.locator.empty() && folder.locator != name)
        page.raw("<span class=\"sym\">").text(folder.locator).raw("</span>");
    if (!findings.empty()) {
        page.raw("<span class=\"links\">open items");
        for (const std::size_t n : findings)
            page.raw(" <a href=\"#x-")
                .number(links.number_of(n))
                .raw("\">#")
                .number(links.number_of(n))
                .raw("</a>");
        page.raw("</span>");
    }
    page.raw("</div>");
    write_codes(page, folder);
    write_photos(page, folder, i < input.thumbnails.size() ? &input.thumbnails[i] : nullptr);
    page.raw("</div>\n");
}

// `r` has to be the span's place in the list given to Links, as the rooms table and the open items
// link to r- with that number.
void write_room(Page& page, const SiteReportInput& input, const Links& links, const RoomSpan& span,
                std::size_t r) {
    page.raw("<h2 id=\"r-").number(r).raw("\">");
    room_name(page, span);
    page.raw("</h2>\n<p class=\"meta\">")
        .number(span.documented)
        .raw(" of ")
        .number(span.desks)
        .raw(" desks documented");
    if (span.equipment > 0)
        page.raw(", ")
            .number(span.equipment_done)
            .raw(" of ")
            .number(span.equipment)
            .raw(" equipment folders photographed");
    page.raw("</p>\n");
    // Two passes over the same folders put the desks ahead of the equipment, whatever their order
    // in the span, while each group keeps site order.
    for (const bool desks : {true, false}) {
        bool opened = false;
        for (const std::size_t i : span.folders) {
            if (input.folders[i].is_desk() != desks)
                continue;
            // Heading and grid are opened at the first match, so a room without desks or without
            // equipment gets no empty group. `opened` then also decides whether there is a grid to
            // close.
            if (!opened) {
                page.raw(desks ? "<h3>Desks</h3>\n" : "<h3>Equipment</h3>\n")
                    .raw("<div class=\"cards\">\n");
                opened = true;
            }
            write_card(page, input, links, i);
        }
        if (opened)
            page.raw("</div>\n");
    }
}

void write_outside_plan(Page& page, const SiteReportInput& input, const Links& links) {
    bool opened = false;
    // These are the folders room_spans leaves out, so no card here repeats an anchor from a room
    // section. Without such folders neither heading nor grid is written.
    for (std::size_t i = 0; i < input.folders.size(); ++i) {
        if (!input.folders[i].is_outside_plan())
            continue;
        if (!opened) {
            page.raw("<h2 id=\"outside\">Photos outside the plan</h2>\n<p class=\"meta\">"
                     "Folders under a room's folder that the plan does not have: their codes "
                     "count for no desk until the photos are moved.</p>\n"
                     "<div class=\"cards\">\n");
            opened = true;
        }
        write_card(page, input, links, i);
    }
    if (opened)
        page.raw("</div>\n");
}

// Every code read, sorted by its text, with where it was read.
void write_code_index(Page& page, const SiteReportInput& input) {
    // Points into input.folders instead of copying the code, so the input must not change while
    // the index is written. `folder` keeps the place needed for the link to the card.
    struct Entry {
        const CheckCode* code;
        std::size_t folder;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < input.folders.size(); ++i)
        for (const CheckCode& code : input.folders[i].codes)
            entries.push_back({&code, i});
    if (entries.empty())
        return;
    // Texts are compared byte by byte: "10" comes before "9", and capitals before small letters.
    // The stable sort leaves equal codes in folder order, so a code found in two folders shows as
    // two neighbouring lines. Typed codes are included, texts struck in the review are not.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.code->text < b.code->text; });
    page.raw("<h2 id=\"codes\">Codes by code</h2>\n<div class=\"index\">\n");
    for (const Entry& e : entries) {
        page.raw("<div><span class=\"code\">")
            .text(e.code->text)
            .raw("</span> <a href=\"#d-")
            .number(e.folder)
            .raw("\">")
            .text(input.folders[e.folder].folder)
            .raw("</a>");
        write_code_source(page, *e.code);
        page.raw("</div>\n");
    }
    page.raw("</div>\n");
}

} // namespace

// Looks the name up in a folded form, without hyphens, underscores and spaces and in capitals, so
// that different spellings meet: "QR-Code", "qr_code" and "QRCODE" all become "QR Code".
std::string symbology_words(std::string_view name) {
    std::string key;
    // Only ASCII letters are raised, by arithmetic and not by toupper, so the result does not
    // depend on the locale. Other characters, such as the slash in "I2/5", stay in the key.
    for (const char c : name)
        if (c != '-' && c != '_' && c != ' ')
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // Keys have to be written in the folded form; one with a hyphen or a small letter would never
    // be found. The map is built on the first call and kept for later ones.
    static const std::map<std::string, std::string, std::less<>> words = {
        {"AZTEC", "Aztec"},
        {"CODABAR", "Codabar"},
        {"CODE128", "Code 128"},
        {"CODE39", "Code 39"},
        {"CODE93", "Code 93"},
        {"COMPOSITE", "Composite"},
        {"DATABAR", "DataBar"},
        {"DATABAREXP", "DataBar Expanded"},
        {"DATABAREXPANDED", "DataBar Expanded"},
        {"DATAMATRIX", "Data Matrix"},
        {"EAN13", "EAN-13"},
        {"EAN8", "EAN-8"},
        {"I2/5", "Interleaved 2 of 5"},
        {"ISBN10", "ISBN-10"},
        {"ISBN13", "ISBN-13"},
        {"ITF", "Interleaved 2 of 5"},
        {"MAXICODE", "MaxiCode"},
        {"MICROQRCODE", "Micro QR Code"},
        {"PDF417", "PDF417"},
        {"QRCODE", "QR Code"},
        {"SQCODE", "SQ Code"},
        {"UPCA", "UPC-A"},
        {"UPCE", "UPC-E"},
    };
    // An unknown name comes back as it was given, not in its folded form, so a new symbology still
    // shows readably.
    const auto it = words.find(key);
    return it == words.end() ? std::string(name) : it->second;
}

// Percent-encodes a path for use in a link, byte by byte. Slashes stay, as they separate the
// folders. In UTF-8 "Desk 4/ä.jpg" becomes "Desk%204/%C3%A4.jpg". A # or ? in a name has to be
// encoded too, or a browser would take the rest as fragment or query, and % becomes %25 so that it
// is not decoded as an escape.
std::string url_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // char may be signed; without the cast a byte above 127 could be negative and give an
        // index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// `out` is called many times with small pieces and has to append them in the order they come. The
// input is read throughout and must stay unchanged until the call returns.
void write_site_report_html(const SiteReportInput& input, const TextSink& out) {
    Page page(out);
    const SiteCheckResult& result = input.result;
    page.raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
        .text(input.site_name)
        .raw(" - site report</title>\n<style>")
        .raw(kStyle)
        .raw("</style>\n</head>\n<body>\n<h1>Site report: ")
        .text(input.site_name)
        .raw("</h1>\n");
    // The mark and colour come from site_complete and the words from verdict_text, both on the
    // same result, so the two functions have to agree on what counts as complete.
    if (site_complete(result))
        page.raw("<p class=\"verdict done\"><span class=\"mark\">&#10003;</span>");
    else
        page.raw("<p class=\"verdict open\"><a href=\"#open\" class=\"mark\">!</a>");
    page.text(verdict_text(result)).raw("</p>\n<p class=\"meta\">Run ").text(input.run_time);
    page.raw("</p>\n<p class=\"meta\">");
    page.raw("Surveyed: ").text(input.surveyed.empty() ? "no photos" : input.surveyed);
    page.raw(" &middot; Last reviewed: ")
        .text(input.reviewed.empty() ? "not reviewed" : input.reviewed)
        .raw("</p>\n<p class=\"totals\">");
    page.number(result.desks_documented).raw(" of ").number(result.desks).raw(" desks documented");
    // The split is shown only when some desk counts for another reason than a code read from a
    // photo; otherwise it would repeat the total before it.
    if (result.desks_typed > 0 || result.desks_no_label > 0)
        page.raw(" (")
            .number(result.desks_read)
            .raw(" read, ")
            .number(result.desks_typed)
            .raw(" typed, ")
            .number(result.desks_no_label)
            .raw(" without label)");
    page.raw(" &middot; ")
        .text(plural(result.codes, "code", "codes"))
        .raw(" &middot; ")
        .text(plural(result.findings.size(), "open item", "open items"))
        .raw("</p>\n");
    // One list serves the links, the rooms table and the sections, so the room numbers in all
    // three agree.
    const std::vector<RoomSpan> spans = room_spans(input.folders);
    const Links links(input, spans);
    write_open_items(page, input, links);
    write_overview(page, spans);
    for (std::size_t r = 0; r < spans.size(); ++r)
        write_room(page, input, links, spans[r], r);
    write_outside_plan(page, input, links);
    write_code_index(page, input);
    page.raw("</body>\n</html>\n");
}

} // namespace plotwell
