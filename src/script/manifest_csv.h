#pragma once
// room_manifest.csv: one row per desk folder with the barcodes found there.

#include <string>
#include <vector>

#include "script/desk_record.h"

namespace plotwell {

inline constexpr const char* kManifestWarning =
    "WARNING: THIS FILE IS RE-WRITTEN EVERY TIME THE SCRIPT RUNS. DO NOT SAVE DATA HERE.";

// The file's whole text: UTF-8, CR LF after every row, RFC 4180 quoting,
// every cell as_text_cell.
// `barcodes` holds one list per desk record.
std::string manifest_text(const std::vector<DeskRecord>& desks,
                          const std::vector<std::vector<std::string>>& barcodes);

// The same from the scan results: only the codes' texts go into the file.
std::string manifest_text(const std::vector<DeskRecord>& desks,
                          const std::vector<DeskCodes>& barcodes);

// One CSV field, quoted when it holds a comma, a double quote, CR or LF.
void append_csv_field(std::string& out, const std::string& field);

// The cell as a spreadsheet shows it as text: a cell that starts with =, +,
// -, @, tab or carriage return, which a spreadsheet would take for a formula
// and run (=HYPERLINK(...), =cmd|...), gets a leading quote; any other is
// returned as it is.
std::string as_text_cell(std::string cell);

} // namespace plotwell
