/*
 * Turns a folder plan into labels and the labels into one HTML page for printing. location_labels
 * picks the folders and fixes their order; location_labels_html places them on sheets in that
 * order, row by row from the left. The style sheet and the placing both take their measures from
 * kLabelSheet, so a change of layout is made there alone.
 */
#include "script/location_labels.h"

#include <cstdio>

#include "config/readings.h"
#include "script/html_text.h"
#include "script/location_code.h"
#include "script/qr_matrix.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Millimetres for CSS, to a hundredth: "0.5mm", "70mm".
std::string mm(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    // Two decimals are always printed, so the zeros stop at the point: "70.00" becomes "70." and
    // then "70", while "4.20" becomes "4.2".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out + "mm";
}

// The page margin is zero because label positions count from the paper's edge; a margin would
// shift every label off its sticker. With border-box the padding lies inside the label: of 37 mm
// height 32 mm remain, enough for the 25 mm QR code. The last sheet has no page break after it,
// which would otherwise print a blank page.
std::string page_style() {
    const LabelSheetLayout& s = kLabelSheet;
    return "@page { size: " + mm(s.page_width) + ' ' + mm(s.page_height) +
           "; margin: 0; }\n"
           "html, body { margin: 0; padding: 0; }\n"
           "body { font-family: \"DejaVu Sans\", Helvetica, Arial, sans-serif; color: #000; "
           "-webkit-print-color-adjust: exact; print-color-adjust: exact; }\n"
           ".sheet { position: relative; width: " +
           mm(s.page_width) + "; height: " + mm(s.page_height) +
           "; overflow: hidden; break-after: page; }\n"
           ".sheet:last-child { break-after: auto; }\n"
           ".label { position: absolute; box-sizing: border-box; width: " +
           mm(s.label_width) + "; height: " + mm(s.label_height) + "; padding: " + mm(s.padding) +
           "; display: flex; align-items: center; gap: " + mm(s.padding) +
           "; overflow: hidden; }\n"
           ".qr { flex: none; width: " +
           mm(s.qr_side) + "; height: " + mm(s.qr_side) +
           "; }\n"
           ".text { min-width: 0; }\n"
           ".name { font-size: " +
           mm(s.name_size) +
           "; font-weight: bold; line-height: 1.15; overflow-wrap: anywhere; }\n"
           ".room { font-size: " +
           mm(s.room_size) +
           "; margin-top: 1.5mm; line-height: 1.2; overflow-wrap: anywhere; }\n"
           "@media screen { body { background: #ddd; } .sheet { background: #fff; margin: 8mm "
           "auto; } .label { outline: 1px dashed #bbb; } }\n";
}

} // namespace

std::vector<LocationLabel> location_labels(const fs::path& base_dir, const FolderPlan& plan) {
    std::vector<LocationLabel> labels;
    for (const SectionPlan& section : plan.sections) {
        if (section.refusal != SectionPlan::Refusal::None)
            continue;
        const std::string room = display_name(section.key);
        for (const PlannedFolder& folder : section.folders) {
            // The plan may hold folders that are neither desk nor equipment; they get no label.
            if (folder.desk_type == nullptr && folder.equipment_kind == nullptr)
                continue;
            // The relative path is what the QR code will carry, so it must not depend on where the
            // site folder lies.
            labels.push_back({folder.path.lexically_relative(base_dir).generic_string(),
                              folder.path.filename().string(), room});
        }
    }
    return labels;
}

Result<std::string> location_labels_html(std::string_view site_name,
                                         const std::vector<LocationLabel>& labels) {
    const LabelSheetLayout& s = kLabelSheet;
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>Location labels - " +
                      html_escape(site_name) + "</title>\n<style>\n" + page_style() +
                      "</style>\n</head>\n<body>\n";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // With 24 labels to a sheet, label 28 has spot 4, so column 1 and row 1: left 70 mm, top
        // 0.5 + 37 = 37.5 mm.
        const std::size_t spot = i % static_cast<std::size_t>(s.labels_per_sheet());
        // Each sheet but the first also closes the one before it; the last is closed after the
        // loop.
        if (spot == 0)
            out += i == 0 ? "<div class=\"sheet\">\n" : "</div>\n<div class=\"sheet\">\n";
        const int column = static_cast<int>(spot) % s.columns;
        const int row = static_cast<int>(spot) / s.columns;
        const LocationLabel& label = labels[i];
        // One folder that cannot be encoded fails the whole page, so no sheet comes out with a
        // label silently absent. The code gets the raw path; only the visible texts are escaped.
        Result<QrMatrix> qr = encode_qr(location_code(label.folder));
        if (!qr)
            return Error{"no location label for " + label.folder + ": " + qr.error()};
        out += "<div class=\"label\" style=\"left: " + mm(s.label_left(column)) +
               "; top: " + mm(s.label_top(row)) + ";\">" + qr_svg(*qr, "qr") +
               "<div class=\"text\"><div class=\"name\">" + html_escape(label.title) +
               "</div><div class=\"room\">" + html_escape(label.room) + "</div></div></div>\n";
    }
    if (!labels.empty())
        out += "</div>\n";
    out += "</body>\n</html>\n";
    return out;
}

} // namespace plotwell
