#pragma once
// Whether a site is done, and what is to be done about each open item: the
// words the report, the editor's result box and plotwell-run --json share.
// A site is complete when its check has no finding.

#include <cstddef>
#include <string>
#include <string_view>

#include "script/site_check.h"

namespace plotwell {

// What to do about an open item, in the order the report lists them.
enum class OpenItemAction {
    Photograph,        // a folder without photo, a photo that cannot be read
    TypeOrScan,        // a desk whose photos give no code
    FixSetting,        // a setting that does not read, no room on, the review file
    LookOutsidePlan,   // photos or review entries the plan has no folder for
    SortOutDuplicates, // a code or a photo in several folders
    RunAgain,          // items of the run that failed or were left for the next run
};

inline constexpr std::size_t kOpenItemActions = 6;

// The action of a finding's kind. A kind not named here is about what the
// configuration leaves out: FixSetting.
OpenItemAction open_item_action(FindingKind kind);

// The heading of an action, e.g. "Type or scan the serial".
std::string_view open_item_action_title(OpenItemAction action);

// True for a finding that means a setting left out what it should make
// (nothing was made for a room, or no room is on): the run's result is a
// warning then, not a success.
bool is_setting_finding(FindingKind kind);

inline bool site_complete(const SiteCheckResult& result) {
    return result.findings.empty();
}

// "Complete" or "Not complete: 3 open items" ("1 open item").
std::string verdict_text(const SiteCheckResult& result);

// "The site is complete." or "The site is not complete: 3 open items."
std::string verdict_sentence(const SiteCheckResult& result);

} // namespace plotwell
