#pragma once
// location_labels.html: a printable page of location labels, one per desk
// and equipment folder of the plan, each with the folder's QR code
// (location_code.h), its locator or name and its room.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "script/folder_plan.h"

namespace plotwell {

inline constexpr const char* kLocationLabelsFile = "location_labels.html";

// The label sheet, in millimetres: A4 with 3 x 8 labels of 70 x 37 mm, as
// the common sheets of that size have them (no gaps, half a millimetre above
// and below).
struct LabelSheetLayout {
    double page_width;
    double page_height;
    int columns;
    int rows;
    double label_width;
    double label_height;
    double left_margin;
    double top_margin;
    double column_gap;
    double row_gap;
    double padding;   // inside each label, around what it shows
    double qr_side;   // the QR code's side, quiet zone included
    double name_size; // font size of the locator or name
    double room_size; // font size of the room

    int labels_per_sheet() const { return columns * rows; }
    double label_left(int column) const {
        return left_margin + column * (label_width + column_gap);
    }
    double label_top(int row) const { return top_margin + row * (label_height + row_gap); }
};

inline constexpr LabelSheetLayout kLabelSheet{
    .page_width = 210,
    .page_height = 297,
    .columns = 3,
    .rows = 8,
    .label_width = 70,
    .label_height = 37,
    .left_margin = 0,
    .top_margin = 0.5,
    .column_gap = 0,
    .row_gap = 0,
    .padding = 2.5,
    .qr_side = 25,
    .name_size = 4.2,
    .room_size = 3.2,
};

// One label: the folder's path relative to the site ('/' between parts),
// which its QR code names; the text shown large (the desk's locator or the
// folder's name); its room's display name.
struct LocationLabel {
    std::string folder;
    std::string title;
    std::string room;
};

// The labels of every desk and equipment folder of the plan, in the plan's
// order (refused sections left out).
std::vector<LocationLabel> location_labels(const std::filesystem::path& base_dir,
                                           const FolderPlan& plan);

// The page: self-contained HTML, each sheet one A4 page, each label placed
// at its spot of kLabelSheet with its QR code as inline SVG; every text
// HTML-escaped. An error names the folder whose QR code could not be made.
Result<std::string> location_labels_html(std::string_view site_name,
                                         const std::vector<LocationLabel>& labels);

} // namespace plotwell
