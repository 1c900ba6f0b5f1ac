// site_codes.csv, site_report.html and their atomic writing, on hostile
// names and codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_replace.h"
#include "script/html_text.h"
#include "script/site_codes_csv.h"
#include "script/site_report_html.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;
using script_test::read_bytes;
using script_test::TempSite;

// The bytes 0xFF and 0xFE occur nowhere in well-formed UTF-8, so each is malformed by itself. The
// writers are expected to turn each one into U+FFFD (EF BF BD), which makes "bad" followed by two
// replacement characters.
const std::string kBadUtf8 = "bad\xff\xfe";

// Builds one desk whose texts hold quotes, a comma, markup, a line break and malformed bytes, and
// one printer with neither photos nor codes. The printer gives the CSV no row, but it gives the
// report an "Equipment without photo" finding. The tests below compare against these exact texts,
// so a change here has to be carried into their expected strings.
std::vector<CheckFolder> hostile_folders() {
    // The last field of each code repeats a photo name of the same desk, which is how a code
    // refers to the photo it was read from.
    CheckFolder desk{"Room \"One\", <b>&",
                     "Room/Desk\n2",
                     kDeskKind,
                     "L<1>",
                     {{"p'1\".jpg", "d1", ""}, {kBadUtf8 + ".png", "d2", ""}},
                     {{"<script>alert(1)</script>", "QR-Code", "p'1\".jpg"},
                      {"a,b \"c\"", "CODE-128", kBadUtf8 + ".png"}}};
    CheckFolder printer{"Room \"One\", <b>&", "Room/Printer", "printer", "", {}, {}};
    return {desk, printer};
}

// Runs the check on the folders and collects the whole report in one string. Thumbnails are nested
// by folder and then by photo. With the default empty list the photos have none.
std::string report_of(const std::vector<CheckFolder>& folders,
                      const std::vector<std::vector<std::string>>& thumbnails = {}) {
    const SiteCheckResult result = check_site(folders);
    std::string html;
    // The writer hands its output over in pieces, so the callback must append. Assigning would
    // keep just the last piece.
    write_site_report_html({"Site <&>", "2026-12-16 12:00 UTC", folders, result, thumbnails},
                           [&html](std::string_view piece) { html += piece; });
    return html;
}

TEST(SiteCodesCsv, quotesFieldsAndReplacesMalformedBytes) {
    const std::string csv = site_codes_csv(hostile_folders());
    // A field is quoted when it holds a comma, a quote or a line break, and quotes inside it are
    // doubled. L<1> and the script tag hold none of these and stay bare, since markup means
    // nothing in CSV. The line feed in the folder name is kept inside its quotes, while rows end
    // in CRLF.
    EXPECT_EQ(csv,
              "room,folder,kind,locator,code,symbology,photo\r\n"
              "\"Room \"\"One\"\", <b>&\",\"Room/Desk\n2\",desk,L<1>,<script>alert(1)</script>,"
              "QR-Code,\"p'1\"\".jpg\"\r\n"
              "\"Room \"\"One\"\", <b>&\",\"Room/Desk\n2\",desk,L<1>,\"a,b \"\"c\"\"\",CODE-128,"
              "bad\xEF\xBF\xBD\xEF\xBF\xBD.png\r\n");
}

TEST(SiteCodesCsv, longCodeKeptWhole) {
    CheckFolder f{
        "R", "R/D", kDeskKind, "", {{"a.jpg", "", ""}}, {{std::string(4000, 'x'), "", "a.jpg"}}};
    // The needle is all 4000 characters plus the rest of the row, so a code shortened by even one
    // character would not match. The two commas in a row are the empty symbology.
    EXPECT_NE(site_codes_csv({f}).find(std::string(4000, 'x') + ",,a.jpg\r\n"), std::string::npos);
}

struct FormulaCase {
    std::string what;
    std::string room;
    std::string code;
    std::string row; // the whole row as written
};

class SiteCodesCsvFormula : public testing::TestWithParam<FormulaCase> {};

// A cell that starts with =, +, -, @, a tab or a carriage return gets an apostrophe in front,
// which makes a spreadsheet take it as text. The comparison covers the entire file, so a stray
// extra quote or row also fails.
TEST_P(SiteCodesCsvFormula, cellThatASpreadsheetWouldRunIsWrittenAsText) {
    const FormulaCase& c = GetParam();
    const CheckFolder f{
        c.room, "R/D", kDeskKind, "", {{"a.jpg", "", ""}}, {{c.code, "QR-Code", "a.jpg"}}};
    EXPECT_EQ(site_codes_csv({f}), "room,folder,kind,locator,code,symbology,photo\r\n" + c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SiteCodesCsvFormula,
    testing::Values(
        FormulaCase{"equals sign", "R", "=cmd|' /C calc'!A0",
                    "R,R/D,desk,,'=cmd|' /C calc'!A0,QR-Code,a.jpg\r\n"},
        FormulaCase{"hyperlink with quotes", "R", "=HYPERLINK(\"http://x\",\"y\")",
                    "R,R/D,desk,,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",QR-Code,a.jpg\r\n"},
        FormulaCase{"plus sign", "R", "+41 1234", "R,R/D,desk,,'+41 1234,QR-Code,a.jpg\r\n"},
        FormulaCase{"minus sign", "R", "-2+3", "R,R/D,desk,,'-2+3,QR-Code,a.jpg\r\n"},
        FormulaCase{"at sign", "R", "@SUM(A1)", "R,R/D,desk,,'@SUM(A1),QR-Code,a.jpg\r\n"},
        FormulaCase{"tab", "R", "\t=1", "R,R/D,desk,,'\t=1,QR-Code,a.jpg\r\n"},
        FormulaCase{"carriage return", "R", "\r=1", "R,R/D,desk,,\"'\r=1\",QR-Code,a.jpg\r\n"},
        FormulaCase{"room name", "=1+1", "A1", "'=1+1,R/D,desk,,A1,QR-Code,a.jpg\r\n"},
        FormulaCase{"sign inside a cell", "R", "a=b-c", "R,R/D,desk,,a=b-c,QR-Code,a.jpg\r\n"}),
    [](const auto& info) { return test::case_name(info.param.what); });

// Each hostile text is looked for in its escaped form, and the raw forms of the script tag and the
// malformed byte must be absent. Both sides are needed: a writer that dropped the text would pass
// the absence checks alone.
TEST(SiteReportHtml, escapesEveryOutsideText) {
    const std::string html = report_of(hostile_folders());
    // This covers the page's own markup too, so the test would also fail if the report gained a
    // script element of its own.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Room &quot;One&quot;, &lt;b&gt;&amp;"), std::string::npos);
    EXPECT_NE(html.find("Site &lt;&amp;&gt;"), std::string::npos);
    EXPECT_NE(html.find("p&#39;1&quot;.jpg"), std::string::npos);
    EXPECT_EQ(html.find('\xff'), std::string::npos);
    EXPECT_NE(html.find("bad\xEF\xBF\xBD\xEF\xBF\xBD.png"), std::string::npos);
}

TEST(SiteReportHtml, selfContainedWithFindingsBeforeRooms) {
    // One thumbnail is given for the first folder's first photo. The escape \xFF ends at the "t"
    // because t is no hex digit; a text starting with a to f would be swallowed into the escape.
    const std::string html = report_of(hostile_folders(), {{"\xFF\xD8\xFFthumb"}});
    // Each of these would make a browser load or open something by an absolute address, which
    // breaks once the report is copied elsewhere. Even a namespace address in inline markup would
    // trip "http:".
    for (const char* outside :
         {"http:", "https:", "<link", "<script", "@import", "url(", "href=\"/", "href=\"file:"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    // The picture travels inside the page as a data address, so the report needs no image files
    // beside it to show thumbnails.
    EXPECT_NE(html.find("src=\"data:image/jpeg;base64," + base64("\xFF\xD8\xFFthumb") + "\""),
              std::string::npos);
    // The second photo has no thumbnail: a placeholder with its extension.
    EXPECT_NE(html.find("<div class=\"ph\">png</div>"), std::string::npos);
    const std::size_t findings = html.find("<h2 id=\"open\">Open items</h2>");
    const std::size_t rooms = html.find("<h2>Rooms</h2>");
    ASSERT_NE(findings, std::string::npos);
    ASSERT_NE(rooms, std::string::npos);
    EXPECT_LT(findings, rooms);
    // If the text were missing, find would return npos, the largest size_t. That passes the first
    // comparison but fails the second, so the pair also proves that the text is there.
    const std::size_t equipment_finding = html.find("Equipment without photo");
    EXPECT_GT(equipment_finding, findings);
    EXPECT_LT(equipment_finding, rooms);
    EXPECT_NE(html.find("@page { size: A4"), std::string::npos);
}

// What a reader of the report sees first: the verdict, then what to do.
struct VerdictCase {
    std::string what;
    std::vector<CheckFolder> folders;
    std::string verdict;
};

class SiteReportVerdict : public testing::TestWithParam<VerdictCase> {};

// The verdict must come after the title but ahead of the run details and the list of open items.
TEST_P(SiteReportVerdict, opensTheReportBeforeEverythingElse) {
    const VerdictCase& c = GetParam();
    const std::string html = report_of(c.folders);
    // The closing tag is part of the needle, so the verdict has to end exactly there. "1 open
    // item" would not match a page that says "1 open items".
    const std::size_t verdict = html.find(c.verdict + "</p>");
    ASSERT_NE(verdict, std::string::npos) << html.substr(0, 3000);
    EXPECT_LT(html.find("<h1>"), verdict);
    EXPECT_LT(verdict, html.find("<p class=\"meta\">Run "));
    EXPECT_LT(verdict, html.find("Open items</h2>"));
}

// Makes a desk that is complete when codes are given and has no photo at all when none are. An
// empty code list therefore stands for "desk without photo", not "photo without code"; a test that
// wants the latter adds a photo itself.
CheckFolder desk_with(std::vector<std::string> codes, std::string name = "D1") {
    CheckFolder f{"Room", "Room/" + name, kDeskKind, "", {}, {}};
    if (!codes.empty())
        f.photos.push_back({name + ".jpg", name, ""});
    // All codes point at the desk's one photo, whose name comes from the desk name, so photos of
    // differently named desks do not clash.
    for (const std::string& code : codes)
        f.codes.push_back({code, "CODE-128", name + ".jpg"});
    return f;
}

// One and two missing photos pin both the singular and the plural wording. The second case also
// shows that one complete desk does not make the site complete.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, SiteReportVerdict,
    testing::Values(VerdictCase{"every desk documented", {desk_with({"SN-1"})}, "Complete"},
                    VerdictCase{"one desk without photo",
                                {desk_with({"SN-1"}), desk_with({}, "D2")},
                                "Not complete: 1 open item"},
                    VerdictCase{"two open items",
                                {desk_with({}, "D1"), desk_with({}, "D2")},
                                "Not complete: 2 open items"}),
    [](const auto& info) { return test::case_name(info.param.what); });

TEST(SiteReportHtml, openItemsAreGroupedByWhatToDoAndNumberedInThatOrder) {
    CheckFolder stray{"Room", "Room/old", kOutsidePlanKind, "", {{"s.jpg", "s", ""}}, {}};
    // D2 gets a photo but no code, so it asks for typing or scanning, whereas D1 has no photo and
    // asks for a photograph.
    CheckFolder blank = desk_with({}, "D2");
    blank.photos.push_back({"blank.jpg", "b", ""});
    const std::vector<CheckFolder> folders = {
        desk_with({}, "D1"), blank, stray,
        CheckFolder{"Room", "Room/Printer", "printer", "", {}, {}}};
    // A finding made outside the check, passed to check_site as its second argument. It has to
    // show up in the report among those the check makes itself.
    Finding setting;
    setting.kind = FindingKind::UnreadSetting;
    setting.reason = "desk count 'eight' is not a number";
    const SiteCheckResult result = check_site(folders, {setting});
    std::string html;
    write_site_report_html({"Site", "now", folders, result, {}},
                           [&html](std::string_view piece) { html += piece; });
    const std::vector<std::string> groups = {"Photograph", "Type or scan the serial",
                                             "Fix a setting", "Look at photos outside the plan"};
    // Each heading must lie further down than the one before, which fixes the order of the groups.
    // The space after the group name separates it from the count that follows.
    std::size_t last = 0;
    for (const std::string& group : groups) {
        const std::size_t at = html.find("<h3>" + group + " ");
        ASSERT_NE(at, std::string::npos) << group;
        EXPECT_GT(at, last) << group;
        last = at;
    }
    // Photograph: the desk without photo and the printer, numbered 1 and 2.
    EXPECT_NE(html.find("<h3>Photograph <span class=\"folder\">(2)</span></h3>"),
              std::string::npos);
    // Numbers run on across the groups and do not follow the folder order. The folders come as D1,
    // D2, stray, printer, but D1 and the printer take 1 and 2 in the first group, so D2 gets 3.
    const std::size_t third = html.find("id=\"x-3\"");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(html.find("<h3>Type or scan the serial"), third);
    // The search starts at item 3, so the class name cannot be matched in an earlier part of the
    // page such as the style sheet.
    EXPECT_NE(html.find("k-desk-without-code", third), std::string::npos);
    // A card links to the number its item is listed under.
    EXPECT_NE(html.find("open items <a href=\"#x-3\">#3</a>"), std::string::npos);
}

TEST(SiteReportHtml, speaksToItsReader) {
    CheckFolder desk{"Room",
                     "Room/Desk 1",
                     kDeskKind,
                     "",
                     {{"p 1#.jpg", "d1", ""}},
                     {{"SN-1", "CODE-128", "p 1#.jpg"}, {"Q-1", "QRCode", "p 1#.jpg"}}};
    // Set directly on the folder without applying a review, so the test depends on the writer
    // alone.
    desk.rejected = {"WRONG-1"};
    CheckFolder printer{"Room", "Room/Printer", "printer", "", {{"pr.jpg", "d2", ""}}, {}};
    CheckFolder phone{"Room", "Room/Phone", "phone", "", {}, {}};
    const std::vector<CheckFolder> folders = {desk, printer, phone};
    const SiteCheckResult result = check_site(folders);
    std::string html;
    // Just the desk's photo gets a thumbnail. The two dates are set afterwards because the short
    // form used elsewhere leaves them out.
    SiteReportInput input{"Site", "now", folders, result, {{"\xFF\xD8thumb"}}};
    input.surveyed = "2026-12-01 09:12 to 2026-12-03 16:40";
    input.reviewed = "2026-12-16 12:40 UTC by Ana Lopez";
    write_site_report_html(input, [&html](std::string_view piece) { html += piece; });
    EXPECT_NE(html.find("Surveyed: 2026-12-01 09:12 to 2026-12-03 16:40"), std::string::npos);
    EXPECT_NE(html.find("Last reviewed: 2026-12-16 12:40 UTC by Ana Lopez"), std::string::npos);
    // Symbologies in words; a struck read is "struck", as in the review view.
    EXPECT_NE(html.find("<span class=\"sym\">Code 128</span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"sym\">QR Code</span>"), std::string::npos);
    EXPECT_NE(html.find("<del>WRONG-1</del> <span class=\"sym\">struck</span>"), std::string::npos);
    // The word is banned from the whole page, class names included, not just from the visible
    // text.
    EXPECT_EQ(html.find("rejected"), std::string::npos);
    // The thumbnail opens the photo, by a link relative to the report.
    EXPECT_NE(html.find("<a href=\"Room/Desk%201/p%201%23.jpg\" title=\"p 1#.jpg\"><img"),
              std::string::npos);
    EXPECT_EQ(html.find("<figcaption>"), std::string::npos);
    // Equipment counts in the room's completion: 1 desk and 1 of 2 equipment.
    EXPECT_NE(html.find("1 of 2</td><td>2 of 3 (66%)"), std::string::npos);
    EXPECT_NE(html.find("1 of 1 desks documented, 1 of 2 equipment folders photographed"),
              std::string::npos);
    // No file or internal names where the reader is told what colours mean.
    const std::size_t legend = html.find("<ul class=\"legend\">");
    ASSERT_NE(legend, std::string::npos);
    // Takes the legend from its opening tag up to the first closing tag after it, markup included.
    // The underscore in the list below stands for identifiers in general, so a class name with an
    // underscore in here would fail too.
    const std::string text = html.substr(legend, html.find("</ul>", legend) - legend);
    for (const char* internal : {"site_review.json", "left for the next run", ".csv", "_"})
        EXPECT_EQ(text.find(internal), std::string::npos) << internal;
}

// Two spellings of one symbology must give the same words, such as CODE-128 and Code128. A name
// without a translation, like NEWCODE, comes back unchanged, so a new symbology still shows up in
// the report.
TEST(SiteReportHtml, symbologiesOfBothReadersReadAsPlainWords) {
    const std::pair<const char*, const char*> names[] = {
        {"CODE-128", "Code 128"},         {"Code128", "Code 128"},
        {"QR-Code", "QR Code"},           {"QRCode", "QR Code"},
        {"DataMatrix", "Data Matrix"},    {"I2/5", "Interleaved 2 of 5"},
        {"ITF", "Interleaved 2 of 5"},    {"EAN-13", "EAN-13"},
        {"MicroQRCode", "Micro QR Code"}, {"NEWCODE", "NEWCODE"}};
    for (const auto& [name, words] : names)
        EXPECT_EQ(symbology_words(name), words) << name;
}

// No folders is valid input. The page must still be written to its closing tag and say in words
// that there is nothing to show or do.
TEST(SiteReportHtml, siteWithoutSectionsIsAnEmptyReport) {
    const std::string html = report_of({});
    EXPECT_NE(html.find("No available section"), std::string::npos);
    EXPECT_NE(html.find("Nothing is left to do."), std::string::npos);
    EXPECT_TRUE(html.ends_with("</html>\n"));
}

// Guards against a cap on the photos shown for one folder. The count finds missing figures, and
// the last name shows that the list runs to its end.
TEST(SiteReportHtml, deskWithFiveHundredPhotosListsThemAll) {
    CheckFolder f{"R", "R/D", kDeskKind, "", {}, {}};
    for (int i = 1; i <= 500; ++i)
        f.photos.push_back({"p" + std::to_string(i) + ".jpg", "", ""});
    const std::string html = report_of({f});
    std::size_t figures = 0;
    // Searching on from at + 1 steps past the tag just found; starting at the same position would
    // find it again without end.
    for (std::size_t at = html.find("<figure>"); at != std::string::npos;
         at = html.find("<figure>", at + 1))
        ++figures;
    EXPECT_EQ(figures, 500u);
    EXPECT_NE(html.find("p500.jpg"), std::string::npos);
}

// The inputs cover the padding cases: one byte ends in two equals signs, two bytes in one, and six
// bytes fill two groups of four characters with no padding.
TEST(HtmlText, base64MatchesTheStandardVectors) {
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own site
// folder.
class AtomicFile : public testing::Test {
protected:
    Result<void> write(const fs::path& path, const std::string& text) {
        return replace_file(path, text);
    }
    // Entries other than `keep` in the site folder (temporary files left over).
    std::vector<std::string> leftovers(const std::string& keep) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(site.dir()))
            if (e.path().filename() != keep)
                names.push_back(e.path().filename().string());
        return names;
    }
    TempSite site;
};

TEST_F(AtomicFile, replacesTheFileWhole) {
    const fs::path path = site / "site_codes.csv";
    script_test::write_bytes(path, "old");
    const Result<void> written = write(path, "new content");
    // GoogleTest evaluates the streamed message just when the expectation fails, so error() is not
    // called on a successful result.
    EXPECT_TRUE(written) << written.error();
    EXPECT_EQ(read_bytes(path), "new content");
    EXPECT_TRUE(leftovers("site_codes.csv").empty());
}

TEST_F(AtomicFile, pathThatIsAFolderGivesOneErrorAndLeavesNoTemporaryFile) {
    const fs::path path = site / "site_report.html";
    // A file cannot be renamed over a folder, so the write has to fail at its last step at the
    // latest. The folder must survive and the new content must not stay behind under another name.
    fs::create_directory(path);
    const Result<void> written = write(path, "x");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("site_report.html"), std::string::npos) << written.error();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(leftovers("site_report.html").empty());
}

TEST_F(AtomicFile, folderThatIsAFileGivesAnError) {
    // The parent of the target is a regular file, so nothing can be created below it.
    script_test::write_bytes(site / "plain", "x");
    EXPECT_FALSE(write(site / "plain" / "site_report.html", "x"));
}

TEST_F(AtomicFile, readOnlyFolderGivesAnError) {
    // The system does not apply permission bits to root, so the write would succeed and the test
    // would fail for no good reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    fs::permissions(site.dir(), fs::perms::owner_read | fs::perms::owner_exec);
    const Result<void> written = write(site / "site_report.html", "x");
    // Write permission is given back before the result is judged, so the folder can be worked in
    // and removed again whatever the outcome.
    fs::permissions(site.dir(), fs::perms::owner_all);
    EXPECT_FALSE(written);
}

} // namespace
} // namespace plotwell
