/*
 * Sorts findings into the actions that settle them and words the verdict on a site.
 * open_item_action is the one place where kinds are grouped; is_setting_finding builds on it, so
 * moving a kind to another action can also change whether a run counts as a warning. Both verdict
 * texts take their count from the number of findings.
 */
#include "script/site_verdict.h"

namespace plotwell {

namespace {

// Only 1 takes the singular. The callers handle a complete site first, so 0 does not get here.
std::string open_items(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " open item" : " open items");
}

} // namespace

OpenItemAction open_item_action(FindingKind kind) {
    switch (kind) {
    case FindingKind::DeskWithoutPhoto:
    case FindingKind::EquipmentWithoutPhoto:
    case FindingKind::UnreadablePhoto:
        return OpenItemAction::Photograph;
    case FindingKind::DeskWithoutCode:
    case FindingKind::ReadingsDisagree:
        return OpenItemAction::TypeOrScan;
    case FindingKind::PhotoOutsidePlan:
    case FindingKind::ReviewOutsidePlan:
    case FindingKind::PhotoInInbox:
        return OpenItemAction::LookOutsidePlan;
    case FindingKind::DuplicateCode:
    case FindingKind::DuplicatePhoto:
    case FindingKind::PhotoOfAnotherFolder:
        return OpenItemAction::SortOutDuplicates;
    case FindingKind::FailedItem:
    case FindingKind::ChangedDuringRun:
    case FindingKind::PhotoNotInAllPhotos:
        return OpenItemAction::RunAgain;
    // ReviewUnreadable lands here along with the kinds about settings. So would a new kind without
    // a case, and is_setting_finding would then be true for it.
    default:
        return OpenItemAction::FixSetting;
    }
}

std::string_view open_item_action_title(OpenItemAction action) {
    switch (action) {
    case OpenItemAction::Photograph:
        return "Photograph";
    case OpenItemAction::TypeOrScan:
        return "Type or scan the serial";
    case OpenItemAction::FixSetting:
        return "Fix a setting";
    case OpenItemAction::LookOutsidePlan:
        return "Look at photos outside the plan";
    case OpenItemAction::SortOutDuplicates:
        return "Sort out what is in two places";
    case OpenItemAction::RunAgain:
        return "Run the script again";
    }
    // Reached only with a value that is none of the enumerators, as each of them returns above.
    return "Fix a setting";
}

// ReviewUnreadable shares the FixSetting heading but is kept out here: an unreadable review leaves
// the folders as the photos give them, so no setting has left anything out.
bool is_setting_finding(FindingKind kind) {
    return kind != FindingKind::ReviewUnreadable &&
           open_item_action(kind) == OpenItemAction::FixSetting;
}

std::string verdict_text(const SiteCheckResult& result) {
    if (site_complete(result))
        return "Complete";
    return "Not complete: " + open_items(result.findings.size());
}

std::string verdict_sentence(const SiteCheckResult& result) {
    if (site_complete(result))
        return "The site is complete.";
    return "The site is not complete: " + open_items(result.findings.size()) + ".";
}

} // namespace plotwell
