/*
 * Writes a site's label page in one pass: read the configuration, plan the folders, turn them into
 * labels, drop the unwanted ones if asked, render the HTML and replace the file. Each step that
 * fails returns an Error before the file is touched. The options matter only when the choice needs
 * a site check.
 */
#include "script/location_label_file.h"

#include <unordered_set>

#include "base/failure.h"
#include "base/file_replace.h"
#include "config/json_document.h"
#include "script/check_only.h"
#include "script/folder_plan.h"
#include "script/location_labels.h"
#include "script/review_state.h"
#include "script/site_review.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// The folders the review view marks as needing attention after a check-only
// run of the site.
Result<std::unordered_set<std::string>> folders_needing_attention(const SiteContext& site,
                                                                  const ScriptOptions& options) {
    RunOutcome outcome;
    try {
        outcome = run_check_only(site, options);
    } catch (const std::exception& e) {
        return Error{std::string("the site could not be checked: ") + e.what()};
    }
    // A run can return normally without having checked anything. Going on would give an empty set,
    // which reads as no folder needing attention.
    if (!outcome.ran || !outcome.check.checked)
        return Error{"the site could not be checked"};
    const SiteReviewRead review = read_site_review(site.base_dir);
    // An unreadable review is passed on as null, so the folders are judged without it instead of
    // the whole call failing.
    const SiteReview* known =
        review.state == SiteReviewRead::State::Unreadable ? nullptr : &review.review;
    std::unordered_set<std::string> folders;
    for (const CheckFolder& folder : outcome.check.folders)
        if (!folder.is_outside_plan() &&
            folder_review_state(folder, known, outcome.check.result.findings).needs_attention())
            folders.insert(folder.folder);
    return folders;
}

} // namespace

Result<LabelsWritten> write_location_labels(const SiteContext& site, LabelChoice choice,
                                            const ScriptOptions& options) {
    if (site.base_dir.empty())
        return Error{"no site folder given"};
    const ConfigRead read = read_config(site.config_path);
    if (!read) {
        if (read.failure() == ReadFailure::Absent)
            return Error{site.config_path.string() + " not found."};
        return Error{"Error parsing JSON in " + site.config_path.string() + ": " + read.error()};
    }
    std::vector<LocationLabel> labels;
    // Planning reports its failures by throwing ScriptFailure; here they become the Error this
    // function returns.
    try {
        labels = location_labels(site.base_dir, plan_site_folders(site.base_dir, *read));
    } catch (const ScriptFailure& e) {
        return Error{e.what()};
    }
    // The check comes after planning, so a bad configuration or plan returns before the check
    // updates its own files.
    if (choice == LabelChoice::NeedingAttention) {
        Result<std::unordered_set<std::string>> wanted = folders_needing_attention(site, options);
        if (!wanted)
            return Error{wanted.error()};
        // Folders are matched as exact strings, so the check must spell a path just as
        // LocationLabel::folder does, relative to the site with '/' between parts.
        std::erase_if(labels,
                      [&](const LocationLabel& label) { return !wanted->contains(label.folder); });
    }
    const fs::path site_path = fs::absolute(site.base_dir).lexically_normal();
    std::string site_name = site_path.filename().string();
    // A path ending in a separator has an empty file name. For a base_dir of "." in /srv/site the
    // normal form is "/srv/site/", and its parent path gives "site".
    if (site_name.empty())
        site_name = site_path.parent_path().filename().string();
    Result<std::string> page = location_labels_html(site_name, labels);
    if (!page)
        return Error{page.error()};
    LabelsWritten written{site.base_dir / kLocationLabelsFile, labels.size()};
    if (const Result<void> done = replace_file(written.file, *page); !done)
        return Error{done.error()};
    return written;
}

std::string labels_written_line(const LabelsWritten& written) {
    return "Location labels written to: " + written.file.string() + " (" +
           std::to_string(written.labels) + (written.labels == 1 ? " label)" : " labels)");
}

} // namespace plotwell
