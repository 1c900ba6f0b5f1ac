// location_labels.html: one label per desk and equipment folder, placed on
// the sheet's grid, each QR code naming its folder as the readers see it.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "barcodes/barcode_reader.h"
#include "base/console.h"
#include "script/location_code.h"
#include "script/location_label_file.h"
#include "script/location_labels.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// Open Office: pod desks P1A, P1B and one printer; "R&D <Lab>": two
// standard desks; a room switched off.
Json labelled_config() {
    Json config = Json::object();
    config["open_office"] = pod_section("Open Office", "P1", "P1");
    config["open_office"]["max_pod_desk_size"] = 2;
    config["open_office"]["number_of_paper_printers"] = 1;
    // This name holds characters that HTML reserves, so one room serves two tests: the page must
    // escape the name, while the QR codes must carry it unchanged.
    config["r_and_d"] = Json::object();
    config["r_and_d"]["room_available"] = true;
    config["r_and_d"]["folder_name"] = "R&D <Lab>";
    config["r_and_d"]["desk_count"] = 2;
    config["closed"] = pod_section("Closed", "C1", "C1");
    // A room switched off must give no label. If it did, the count of five and the lists of titles
    // in the tests below would no longer match.
    config["closed"]["room_available"] = false;
    return config;
}

// The labels' texts as the page shows them, the large one of each label.
std::vector<std::string> label_titles(const std::string& page) {
    // The title ends at the first "<", so this relies on the page escaping its texts: a title with
    // a raw "<" in it would not match and would be missing from the list. Titles come back as they
    // stand in the page, still escaped.
    static const std::regex title("<div class=\"name\">([^<]*)</div>");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), title);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

TEST(LocationLabels, onePerDeskAndEquipmentFolderInThePlansOrder) {
    TempSite site;
    site.write_config(labelled_config());
    const Result<LabelsWritten> written =
        write_location_labels(site_context_for(site.dir()), LabelChoice::EveryFolder);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->file, site / "location_labels.html");
    // Two pod desks, one printer and two standard desks make five.
    EXPECT_EQ(written->labels, 5u);
    const std::string page = read_bytes(written->file);
    EXPECT_EQ(label_titles(page),
              (std::vector<std::string>{"P1A", "P1B", "Open Office Printer", "Desk 1", "Desk 2"}));
    // The room's name and the escaped texts; no folder is made.
    EXPECT_NE(page.find("<div class=\"room\">Open Office</div>"), std::string::npos);
    EXPECT_EQ(page.find("<Lab>"), std::string::npos);
    EXPECT_EQ(tree(site.dir()), (std::vector<std::string>{"config.json", "location_labels.html"}));
}

TEST(LocationLabels, textsFromTheConfigurationAreEscaped) {
    // Calling the page builder directly allows quotes in a text without a configuration or a
    // folder on disk. The three fields are the folder, the large text and the room's name.
    const Result<std::string> page = location_labels_html(
        "<Site>", {{"R&D <Lab>/R&D <Lab> Printer 1", "R&D <Lab> Printer 1", "Lab \"A\" & 'B'"}});
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<title>Location labels - &lt;Site&gt;</title>"), std::string::npos);
    EXPECT_NE(page->find(">R&amp;D &lt;Lab&gt; Printer 1<"), std::string::npos);
    // Each character is escaped once: the "&" that begins an entity is not escaped again, so
    // "&quot;" does not become "&amp;quot;".
    EXPECT_NE(page->find(">Lab &quot;A&quot; &amp; &#39;B&#39;<"), std::string::npos) << *page;
}

// A label's position in millimetres, and the sheet it lies on, counted from 0.
struct Placed {
    double left;
    double top;
    int sheet;
};

std::vector<Placed> placements(const std::string& page) {
    // One pattern finds both the start of a sheet and a label, so the matches come in page order
    // and each label belongs to the sheet opened last before it.
    static const std::regex token("<div class=\"sheet\">|<div class=\"label\" style=\"left: "
                                  "([0-9.]+)mm; top: ([0-9.]+)mm;\">");
    std::vector<Placed> out;
    // The first sheet raises this to 0. A label placed before any sheet would keep -1 and fail the
    // comparison.
    int sheet = -1;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), token);
         it != std::sregex_iterator(); ++it) {
        // Only the label half of the pattern has groups, so an unmatched first group means that a
        // sheet starts.
        if ((*it)[1].matched)
            out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), sheet});
        else
            ++sheet;
    }
    return out;
}

TEST(LocationLabels, fillA4SheetsOfThreeByEightSeventyByThirtySevenLabels) {
    const LabelSheetLayout& s = kLabelSheet;
    EXPECT_EQ(s.labels_per_sheet(), 24);
    // The grid fits the page, and its labels are the sheet's 70 x 37 mm.
    EXPECT_EQ(s.label_width, 70);
    EXPECT_EQ(s.label_height, 37);
    // With the positions tested below, the last column ends at 140 + 70 = 210 mm and the last row
    // at 0.5 + 7 * 37 + 37 = 296.5 mm, just inside a page of 210 x 297 mm.
    EXPECT_LE(s.label_left(s.columns - 1) + s.label_width, s.page_width);
    EXPECT_LE(s.label_top(s.rows - 1) + s.label_height, s.page_height);
    // The code is square and the label is wider than high, so the height is the side that limits
    // it, with padding above and below.
    EXPECT_LE(s.qr_side + 2 * s.padding, s.label_height);

    std::vector<LocationLabel> labels;
    // Two labels more than a sheet holds, so that the step to a second sheet is tested too.
    for (int i = 0; i < 26; ++i)
        labels.push_back({"Room/D" + std::to_string(i), "D" + std::to_string(i), "Room"});
    const Result<std::string> page = location_labels_html("ABC", labels);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("@page { size: 210mm 297mm; margin: 0; }"), std::string::npos);
    const std::vector<Placed> placed = placements(*page);
    ASSERT_EQ(placed.size(), 26u);
    for (int i = 0; i < 26; ++i) {
        // The place within the sheet, filled row by row. Label 5 is in column 2 of row 1, at left
        // 140 and top 37.5; label 25 is spot 1 of sheet 1, at left 70 and top 0.5.
        const int spot = i % 24;
        SCOPED_TRACE("label " + std::to_string(i));
        EXPECT_EQ(placed[i].sheet, i / 24);
        EXPECT_DOUBLE_EQ(placed[i].left, 70.0 * (spot % 3));
        EXPECT_DOUBLE_EQ(placed[i].top, 0.5 + 37.0 * (spot / 3));
    }
}

// Draws the page's QR codes as a printer would, 4 pixels a module, each on
// its own grey image, from the SVG's view box and the runs of its path.
std::vector<QImage> drawn_qr_codes(const std::string& page) {
    // The back reference demands a square view box, and the lazy match pairs each code with its
    // own path, not with that of a later label.
    static const std::regex svg("<svg[^>]*viewBox=\"0 0 ([0-9]+) \\1\"[^>]*>.*?"
                                "<path fill=\"#000\" d=\"([^\"]*)\"/></svg>");
    // One run is a rectangle one module high: "M4,4h7v1h-7z" is seven dark modules from column 4
    // in row 4. The back reference makes the stroke back as long as the stroke out.
    static const std::regex run("M([0-9]+),([0-9]+)h([0-9]+)v1h-\\3z");
    constexpr int kScale = 4;
    std::vector<QImage> images;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), svg);
         it != std::sregex_iterator(); ++it) {
        // QImage pads each line to a multiple of four bytes. With four pixels a module and one
        // byte a pixel the width is always such a multiple, so no padding arises; the reading test
        // below depends on that.
        const int side = std::stoi((*it)[1]) * kScale;
        QImage image(side, side, QImage::Format_Grayscale8);
        // A new QImage holds undefined pixels, and the runs draw only the dark modules, so the
        // white must be set first.
        image.fill(255);
        const std::string path = (*it)[2];
        // The iterator skips text that does not match. Adding up the matched lengths shows whether
        // the runs make up the whole path, so a malformed run cannot go unnoticed.
        std::size_t covered = 0;
        for (auto r = std::sregex_iterator(path.begin(), path.end(), run);
             r != std::sregex_iterator(); ++r) {
            covered += static_cast<std::size_t>(r->length());
            // The run "M4,4h7v1h-7z" fills x from 16 to 43 and y from 16 to 19.
            for (int y = 0; y < kScale; ++y)
                for (int x = 0; x < std::stoi((*r)[3]) * kScale; ++x)
                    image.scanLine(std::stoi((*r)[2]) * kScale +
                                   y)[std::stoi((*r)[1]) * kScale + x] = 0;
        }
        EXPECT_EQ(covered, path.size()) << "a part of the path is no module run";
        images.push_back(image);
    }
    return images;
}

TEST(LocationLabels, eachQrCodeReadsBackAsItsFoldersLocationText) {
    TempSite site;
    site.write_config(labelled_config());
    ASSERT_TRUE(write_location_labels(site_context_for(site.dir()), LabelChoice::EveryFolder));
    const std::vector<QImage> codes = drawn_qr_codes(read_bytes(site / "location_labels.html"));
    std::vector<std::string> read;
    for (const QImage& image : codes) {
        const GreyImage grey{image.constBits(), image.width(), image.height()};
        // The grey image is given a width but no line length, so its rows must follow one another
        // without padding.
        ASSERT_EQ(image.bytesPerLine(), image.width());
        const auto texts = read_barcodes(grey);
        ASSERT_TRUE(texts);
        ASSERT_EQ(texts->size(), 1u);
        read.push_back(texts->front());
    }
    // The room's name is plain here, not escaped as in the page's texts: the code must name the
    // folder exactly as it is on disk.
    EXPECT_EQ(read, (std::vector<std::string>{
                        "plotwell:loc/Open Office/P1A", "plotwell:loc/Open Office/P1B",
                        "plotwell:loc/Open Office/Open Office Printer",
                        "plotwell:loc/R&D <Lab>/Desk 1", "plotwell:loc/R&D <Lab>/Desk 2"}));
}

TEST(LocationLabels, needingAttentionLeavesOutTheFoldersAlreadyDocumented) {
    TempSite site;
    site.write_config(labelled_config());
    fs::create_directories(site / "Open Office/P1A");
    fs::create_directories(site / "Open Office/Open Office Printer");
    write_barcode_photo(site / "Open Office/P1A/a.png", "SN-1");
    write_barcode_photo(site / "Open Office/Open Office Printer/p.png", "PR-1");
    ScriptOptions quiet;
    quiet.out = nullptr;
    // After this run P1A has SN-1 and the printer has PR-1, while the other three folders have no
    // code.
    run_script_logic(site_context_for(site.dir()), quiet);
    const Result<LabelsWritten> written =
        write_location_labels(site_context_for(site.dir()), LabelChoice::NeedingAttention, quiet);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(label_titles(read_bytes(written->file)),
              (std::vector<std::string>{"P1B", "Desk 1", "Desk 2"}));
}

TEST(LocationLabels, missingConfigurationWritesNothing) {
    TempSite site;
    const Result<LabelsWritten> written =
        write_location_labels(site_context_for(site.dir()), LabelChoice::EveryFolder);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("config.json not found"), std::string::npos);
    // The error must come before the file is created, so that a failed call leaves no empty page
    // behind.
    EXPECT_FALSE(fs::exists(site / "location_labels.html"));
}

} // namespace
} // namespace plotwell::script_test
