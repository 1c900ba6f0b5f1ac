#pragma once
// site_codes.csv: one row per code read in a desk or equipment folder.

#include <string>
#include <vector>

#include "script/site_check.h"

namespace plotwell {

inline constexpr const char* kSiteCodesFile = "site_codes.csv";

// The file's whole text: header room,folder,kind,locator,code,symbology,photo;
// UTF-8 (malformed bytes of names become U+FFFD), RFC 4180 quoting, CR LF
// after every row. Rows in folder order, then the order the codes were read.
// A cell that starts with =, +, -, @, tab or carriage return gets a leading
// quote, so that a spreadsheet shows it as text instead of running it.
std::string site_codes_csv(const std::vector<CheckFolder>& folders);

} // namespace plotwell
