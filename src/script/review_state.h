#pragma once
// What the review view shows of each desk and equipment folder, and which
// folder needs the technician next. Built from the last site check's folders
// and findings and from the review as it stands now, so that an edit shows
// at once, before the check has run again. No widgets here.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "script/site_check.h"

namespace plotwell {

class SiteReview;

// One folder as the review view lists it.
struct FolderReviewState {
    std::vector<std::string> read;       // read from its photos and not struck, first read first
    std::vector<std::string> struck;     // texts struck as wrong (read ones first)
    std::vector<std::string> typed;      // typed or scanned by hand, in the order added
    std::optional<std::string> no_label; // marked as having no label, for this reason
    std::vector<std::string> findings;   // texts of the check's findings that name the folder
    // Of those, the ones still to act on: a folder documented by hand has
    // settled its "without photo" and "without code" findings.
    std::size_t open_findings = 0;
    // A folder the plan does not have, holding photos: nothing to document
    // there, only its findings to settle.
    bool outside_plan = false;

    // A code read or typed, or marked as having no label.
    bool documented() const { return !read.empty() || !typed.empty() || no_label.has_value(); }
    bool needs_attention() const {
        return outside_plan ? open_findings > 0 : !documented() || open_findings > 0;
    }
};

// True for the folders the review view lists: desks and equipment, and the
// folders outside the plan that hold photos (the check has findings there).
bool is_reviewed_folder(const CheckFolder& folder);

// The other folder among `states` (not `current`) where `code` is read or
// typed, the first in site order; nullopt when none.
std::optional<std::size_t> folder_holding_code(const std::vector<FolderReviewState>& states,
                                               std::size_t current, const std::string& code);

// The state of `folder`. `review` is the review as it stands now; nullptr
// when it could not be read, and the typed codes, struck texts and no-label
// mark are then those the check saw.
FolderReviewState folder_review_state(const CheckFolder& folder, const SiteReview* review,
                                      const std::vector<Finding>& findings);

// The first folder after `current` (from the first when none) that needs
// attention, wrapping round to `current` itself; nullopt when none does.
std::optional<std::size_t> next_needing_attention(const std::vector<FolderReviewState>& states,
                                                  std::optional<std::size_t> current);
// The same going backwards: the first before `current` (from the last when
// none), wrapping round.
std::optional<std::size_t> previous_needing_attention(const std::vector<FolderReviewState>& states,
                                                      std::optional<std::size_t> current);

// A short line for the folder list: "2 read, 1 typed", "No label: {reason}",
// "No code", followed by ", 1 finding" / ", 3 findings" when there are any.
std::string state_summary(const FolderReviewState& state);

// Why a code typed or scanned for the folder is not added: empty when it
// is, else "'{code}' is typed for this folder already." or "'{code}' is read
// from a photo of this folder already.". The code is taken without
// surrounding white space; an empty one gives "No code to add.".
std::string typed_code_refusal(const FolderReviewState& state, const std::string& code);

// "12 of 14 folders documented, 3 need attention." Folders outside the plan
// count among those needing attention only.
std::string review_tally(const std::vector<FolderReviewState>& states);

} // namespace plotwell
