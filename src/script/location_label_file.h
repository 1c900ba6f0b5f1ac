#pragma once
// Writing a site's location_labels.html, for `plotwell-run --labels` and the
// editor's button.

#include <cstddef>
#include <filesystem>

#include "base/result.h"
#include "base/site_context.h"
#include "script/run_options.h"

namespace plotwell {

enum class LabelChoice {
    EveryFolder,      // every desk and equipment folder of the plan
    NeedingAttention, // only those the site check says need attention
};

struct LabelsWritten {
    std::filesystem::path file; // the site's location_labels.html
    std::size_t labels = 0;
};

// Plans the site's folders from config.json (making none) and writes its
// labels into the site folder (location_labels.h), replacing the file. With
// NeedingAttention the site check runs first, as a check-only run does
// (site_codes.csv and site_report.html are brought up to date, its lines go
// to options.out), and only the folders that need attention in the review
// view get a label. An error when config.json is missing or not JSON, the
// folders cannot be planned or the file cannot be written.
Result<LabelsWritten> write_location_labels(const SiteContext& site, LabelChoice choice,
                                            const ScriptOptions& options = {});

// "Location labels written to: {file} ({n} labels)"
std::string labels_written_line(const LabelsWritten& written);

} // namespace plotwell
