#pragma once
// What the site check of one run gives the program that ran it.

#include <filesystem>
#include <string>
#include <vector>

#include "script/site_check.h"

namespace plotwell {

struct SiteCheckSummary {
    bool checked = false;             // false when the run ended before the check, or it was off
    std::string line;                 // the console summary line "Site check: ..."
    SiteCheckResult result;           // counts and findings, worst first
    std::vector<CheckFolder> folders; // the folders checked, in site order
    std::filesystem::path report;     // site_report.html
    std::filesystem::path codes;      // site_codes.csv
    std::string write_error;          // empty when both files were written
};

// "Site check: 30 of 32 desks documented, 41 codes, 3 findings." (with
// ", 1 room left out" before the full stop when the run left rooms out)
// and, when the report was written, " Report: {path}".
std::string site_check_line(const SiteCheckResult& result, const std::filesystem::path* report);

} // namespace plotwell
