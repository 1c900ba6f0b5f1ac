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

const std::string kBadUtf8 = "bad\xff\xfe";

std::vector<CheckFolder> hostile_folders() {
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

std::string report_of(const std::vector<CheckFolder>& folders,
                      const std::vector<std::vector<std::string>>& thumbnails = {}) {
    const SiteCheckResult result = check_site(folders);
    std::string html;
    write_site_report_html({"Site <&>", "2026-12-16 12:00 UTC", folders, result, thumbnails},
                           [&html](std::string_view piece) { html += piece; });
    return html;
}

TEST(SiteCodesCsv, quotesFieldsAndReplacesMalformedBytes) {
    const std::string csv = site_codes_csv(hostile_folders());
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
    EXPECT_NE(site_codes_csv({f}).find(std::string(4000, 'x') + ",,a.jpg\r\n"), std::string::npos);
}

struct FormulaCase {
    std::string what;
    std::string room;
    std::string code;
    std::string row; // the whole row as written
};

class SiteCodesCsvFormula : public testing::TestWithParam<FormulaCase> {};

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

TEST(SiteReportHtml, escapesEveryOutsideText) {
    const std::string html = report_of(hostile_folders());
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Room &quot;One&quot;, &lt;b&gt;&amp;"), std::string::npos);
    EXPECT_NE(html.find("Site &lt;&amp;&gt;"), std::string::npos);
    EXPECT_NE(html.find("p&#39;1&quot;.jpg"), std::string::npos);
    EXPECT_EQ(html.find('\xff'), std::string::npos);
    EXPECT_NE(html.find("bad\xEF\xBF\xBD\xEF\xBF\xBD.png"), std::string::npos);
}

TEST(SiteReportHtml, selfContainedWithFindingsBeforeRooms) {
    const std::string html = report_of(hostile_folders(), {{"\xFF\xD8\xFFthumb"}});
    for (const char* outside : {"http:", "https:", "<link", "<script", "@import", "url("})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    EXPECT_NE(html.find("src=\"data:image/jpeg;base64," + base64("\xFF\xD8\xFFthumb") + "\""),
              std::string::npos);
    // The second photo has no thumbnail: a placeholder with its extension.
    EXPECT_NE(html.find("<div class=\"ph\">png</div>"), std::string::npos);
    const std::size_t findings = html.find("<h2>Findings</h2>");
    const std::size_t rooms = html.find("<h2>Rooms</h2>");
    ASSERT_NE(findings, std::string::npos);
    ASSERT_NE(rooms, std::string::npos);
    EXPECT_LT(findings, rooms);
    const std::size_t equipment_finding = html.find("Equipment without photo");
    EXPECT_GT(equipment_finding, findings);
    EXPECT_LT(equipment_finding, rooms);
    EXPECT_NE(html.find("@page { size: A4"), std::string::npos);
}

TEST(SiteReportHtml, siteWithoutSectionsIsAnEmptyReport) {
    const std::string html = report_of({});
    EXPECT_NE(html.find("No available section"), std::string::npos);
    EXPECT_NE(html.find("No findings."), std::string::npos);
    EXPECT_TRUE(html.ends_with("</html>\n"));
}

TEST(SiteReportHtml, deskWithFiveHundredPhotosListsThemAll) {
    CheckFolder f{"R", "R/D", kDeskKind, "", {}, {}};
    for (int i = 1; i <= 500; ++i)
        f.photos.push_back({"p" + std::to_string(i) + ".jpg", "", ""});
    const std::string html = report_of({f});
    std::size_t figures = 0;
    for (std::size_t at = html.find("<figure>"); at != std::string::npos;
         at = html.find("<figure>", at + 1))
        ++figures;
    EXPECT_EQ(figures, 500u);
    EXPECT_NE(html.find("p500.jpg"), std::string::npos);
}

TEST(HtmlText, base64MatchesTheStandardVectors) {
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
}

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
    EXPECT_TRUE(written) << written.error();
    EXPECT_EQ(read_bytes(path), "new content");
    EXPECT_TRUE(leftovers("site_codes.csv").empty());
}

TEST_F(AtomicFile, pathThatIsAFolderGivesOneErrorAndLeavesNoTemporaryFile) {
    const fs::path path = site / "site_report.html";
    fs::create_directory(path);
    const Result<void> written = write(path, "x");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("site_report.html"), std::string::npos) << written.error();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(leftovers("site_report.html").empty());
}

TEST_F(AtomicFile, folderThatIsAFileGivesAnError) {
    script_test::write_bytes(site / "plain", "x");
    EXPECT_FALSE(write(site / "plain" / "site_report.html", "x"));
}

TEST_F(AtomicFile, readOnlyFolderGivesAnError) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    fs::permissions(site.dir(), fs::perms::owner_read | fs::perms::owner_exec);
    const Result<void> written = write(site / "site_report.html", "x");
    fs::permissions(site.dir(), fs::perms::owner_all);
    EXPECT_FALSE(written);
}

} // namespace
} // namespace plotwell
