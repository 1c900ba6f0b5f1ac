// room_manifest.csv text.

#include <gtest/gtest.h>

#include "script/manifest_csv.h"
#include "support/case_name.h"

namespace plotwell {
namespace {

// The warning is followed by an empty line, so the column header is the third line. The tests
// compare the whole text, line ends included.
const std::string kHead =
    "WARNING: THIS FILE IS RE-WRITTEN EVERY TIME THE SCRIPT RUNS. DO NOT SAVE DATA HERE.\r\n\r\n";

// The section's name also serves as the room's part of the path, and the last field stays empty.
DeskRecord desk(const std::string& folder, const std::string& name, const char* type) {
    return {folder, name, "/site/" + folder + "/" + name, type, folder, {}};
}

// Without desks there is no barcode column at all. The vector's type is written out because
// manifest_text also takes plain texts, and bare braces would not say which form is meant.
TEST(Manifest, noDeskRecordsGiveThreeColumnHeaderOnly) {
    EXPECT_EQ(manifest_text({}, std::vector<DeskCodes>{}), kHead + "Section,Desk Locator,Type\r\n");
}

// The inner braces are one desk with an empty list of codes. The column is then called "Barcode"
// without a number; as soon as a desk has a code, numbering starts at "Barcode 1".
TEST(Manifest, noBarcodesGiveOneEmptyBarcodeField) {
    EXPECT_EQ(
        manifest_text({desk("Helpdesk", "Desk 1", kStandardDesk)}, std::vector<DeskCodes>{{}}),
        kHead + "Section,Desk Locator,Type,Barcode\r\nHelpdesk,Desk 1,Standard Desk,\r\n");
}

TEST(Manifest, rowsArePaddedToTheMostBarcodesAndQuotedWhenNeeded) {
    const std::vector<DeskRecord> desks = {desk("Open Office", "ABC.01.E.41A", kPodDesk),
                                           desk("Open Office", "ABC.01.E.41B", kPodDesk),
                                           desk("Help, \"Desk\"", "Desk 1", kStandardDesk)};
    // The lists belong to the desks by position. The longest has three codes, so each row gets
    // three barcode fields: the second desk fills one and leaves two empty, the third leaves all
    // three empty.
    const std::vector<std::vector<std::string>> codes = {
        {"SN-1001", "AT,77", "say \"hi\""}, {"two\r\nlines"}, {}};
    // A comma, a quote or a line break puts the cell in quotes, and quotes inside it are doubled:
    // say "hi" is written as "say ""hi""". This holds for the section as well as for the codes.
    EXPECT_EQ(manifest_text(desks, codes),
              kHead + "Section,Desk Locator,Type,Barcode 1,Barcode 2,Barcode 3\r\n"
                      "Open Office,ABC.01.E.41A,Pod Desk,SN-1001,\"AT,77\",\"say \"\"hi\"\"\"\r\n"
                      "Open Office,ABC.01.E.41B,Pod Desk,\"two\r\nlines\",,\r\n"
                      "\"Help, \"\"Desk\"\"\",Desk 1,Standard Desk,,,\r\n");
    // The scan's results give the same bytes: texts only.
    std::vector<DeskCodes> scanned(codes.size());
    // Builds the same codes as scan results. The symbology and the photo's path that come with
    // each text must not show up in the manifest.
    for (std::size_t d = 0; d < codes.size(); ++d)
        for (const std::string& text : codes[d])
            scanned[d].push_back({text, "DataMatrix", "/site/p.jpg"});
    EXPECT_EQ(manifest_text(desks, scanned), manifest_text(desks, codes));
}

// Blanks at the edges are neither trimmed nor a reason for quotes.
TEST(Manifest, blanksAndNonAsciiAreWrittenAsTheyAre) {
    EXPECT_EQ(manifest_text({desk(" Café ", "Desk 1", kStandardDesk)},
                            std::vector<std::vector<std::string>>{{" a b "}}),
              kHead +
                  "Section,Desk Locator,Type,Barcode 1\r\n Café ,Desk 1,Standard Desk, a b \r\n");
}

struct FormulaCell {
    // Names the case; the last argument of the instantiation makes the test's name from it.
    std::string what;
    std::string section;
    std::string code;
    std::string row; // the desk's row as written
};

class ManifestFormula : public testing::TestWithParam<FormulaCell> {};

// A label or a section name that a spreadsheet would run as a formula is
// written as text; the file is opened in a spreadsheet.
TEST_P(ManifestFormula, cellThatASpreadsheetWouldRunIsWrittenAsText) {
    const FormulaCell& c = GetParam();
    EXPECT_EQ(manifest_text({desk(c.section, "Desk 1", kStandardDesk)},
                            std::vector<std::vector<std::string>>{{c.code}}),
              kHead + "Section,Desk Locator,Type,Barcode 1\r\n" + c.row);
}

// The apostrophe goes in before the CSV quoting, so in the hyperlink case it stands inside the
// quotes. Only the first character of a cell counts: "a=b-c" stays as it is. A leading tab gets
// the apostrophe but no quotes, while a carriage return needs both. The section case shows that
// the rule is not limited to barcodes.
INSTANTIATE_TEST_SUITE_P(
    Cells, ManifestFormula,
    testing::Values(
        FormulaCell{"equals sign", "R", "=cmd|' /C calc'!A0",
                    "R,Desk 1,Standard Desk,'=cmd|' /C calc'!A0\r\n"},
        FormulaCell{"hyperlink with quotes", "R", "=HYPERLINK(\"http://x\",\"y\")",
                    "R,Desk 1,Standard Desk,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n"},
        FormulaCell{"plus sign", "R", "+41 1234", "R,Desk 1,Standard Desk,'+41 1234\r\n"},
        FormulaCell{"minus sign", "R", "-2+3", "R,Desk 1,Standard Desk,'-2+3\r\n"},
        FormulaCell{"at sign", "R", "@SUM(A1)", "R,Desk 1,Standard Desk,'@SUM(A1)\r\n"},
        FormulaCell{"tab", "R", "\t=1", "R,Desk 1,Standard Desk,'\t=1\r\n"},
        FormulaCell{"carriage return", "R", "\r=1", "R,Desk 1,Standard Desk,\"'\r=1\"\r\n"},
        FormulaCell{"section name", "=1+1", "A1", "'=1+1,Desk 1,Standard Desk,A1\r\n"},
        FormulaCell{"sign inside a cell", "R", "a=b-c", "R,Desk 1,Standard Desk,a=b-c\r\n"}),
    [](const auto& info) { return test::case_name(info.param.what); });

} // namespace
} // namespace plotwell
