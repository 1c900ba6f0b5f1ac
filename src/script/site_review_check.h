#pragma once
// What site_review.json changes in the check's records, in the one place
// every run's check (the run, the dry run, the check-only run) goes through.

#include <filesystem>
#include <vector>

#include "script/run_context.h"
#include "script/site_check.h"
#include "script/site_review.h"

namespace plotwell {

// Applies the review to the folders of the plan (desks and equipment): a
// text struck there leaves the folder's codes (it stays in its photo's
// codes) and is listed in `rejected`; each code typed there is added after
// the read ones as a typed code, unless the folder already holds that text;
// `no_label` is copied. Entries of folders outside the plan change nothing.
// Returns a ReviewOutsidePlan finding for each entry whose folder is not a
// desk or equipment folder of the plan, in the file's order.
std::vector<Finding> apply_site_review(std::vector<CheckFolder>& folders, const SiteReview& review);

// The line a run prints when site_review.json is there but cannot be read.
std::string review_unreadable_line(const std::string& reason);

// Reads the site folder's site_review.json and applies it to `folders`. A
// file that cannot be read gets one review_unreadable_line (a Skipped line:
// the file is passed over, never written) and a ReviewUnreadable finding,
// and the folders stay as the photos give them. Returns the findings about
// the review, for check_site beside the setting findings.
std::vector<Finding> review_check_folders(const std::filesystem::path& base_dir,
                                          std::vector<CheckFolder>& folders, RunContext& run);

} // namespace plotwell
