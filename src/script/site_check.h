#pragma once
// The site check: what a site's documentation still lacks and what it holds
// twice, computed from what a run gathered about its desk and equipment
// folders. A pure function of plain records, so that the run, a dry run and
// the tests feed it alike.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotwell {

inline constexpr const char* kDeskKind = "desk";
// The kind of a folder under a section folder that the plan does not have
// (a stale desk folder, a sub-folder, the section folder's loose photos).
inline constexpr const char* kOutsidePlanKind = "outside plan";

// One code read in a folder: its text, the symbology as the reader names it
// (empty when the reader gives none) and the photo it was first read in.
// A code typed by hand (site_review.json) has symbology kTypedSymbology,
// no photo and `typed` set.
struct CheckCode {
    std::string text;
    std::string symbology;
    std::string photo; // the photo's final file name
    bool typed = false;
};

inline constexpr const char* kTypedSymbology = "TYPED";

// One photo of a folder, by its final file name.
struct CheckPhoto {
    std::string name;
    std::string digest;               // MD5 of the content; empty when not known
    std::string read_error;           // why it could not be read; empty when it was
    std::vector<std::string> codes{}; // texts read in it, struck ones included
    // The folders named by the location labels read in it (location_code.h),
    // which are never among its codes.
    std::vector<std::string> locations{};
    // For each label whose readings disagree (no text of it written), the
    // texts read.
    std::vector<std::vector<std::string>> disagreements{};
    bool in_all_photos = true;   // false when the run left its content out of "All Photos"
    bool reader_stopped = false; // read_error: its reader ended while reading it
};

// One desk or equipment folder and what its photos gave.
struct CheckFolder {
    std::string room;               // the section's display name
    std::string folder;             // path relative to the site folder, '/' between parts
    std::string kind;               // kDeskKind, or the equipment kind ("printer", "phone", ...)
    std::string locator;            // the desk's locator; empty for other folders
    std::vector<CheckPhoto> photos; // name order
    std::vector<CheckCode> codes;   // distinct texts: read ones in the order first read, then typed
    std::string room_folder{};      // the section's folder name
    // From site_review.json: read texts struck as wrong (left out of
    // `codes`), and the reason given when the folder has no label.
    std::vector<std::string> rejected{};
    std::optional<std::string> no_label{};

    bool is_desk() const { return kind == kDeskKind; }
    bool is_outside_plan() const { return kind == kOutsidePlanKind; }
    bool is_equipment() const { return !is_desk() && !is_outside_plan(); }
};

// Finding kinds, worst first: items of the run that failed or were left for
// the next run (the run did not do all of its work); with no room switched on
// nothing is documented; a setting that does not read leaves out what it
// should make, and so does a site_review.json that cannot be read; a code or
// a photo in two places means data filed in the wrong place, and so does a
// photo showing another folder's location label; a review entry, a photo
// outside the plan or one left in the Inbox belongs to no desk; a label whose
// readings disagree and an unreadable photo hide what they show; then what
// is missing, desks before equipment.
enum class FindingKind {
    FailedItem,
    ChangedDuringRun,
    PhotoNotInAllPhotos,
    NoRoomSwitchedOn,
    UnreadSetting,
    ReviewUnreadable,
    DuplicateCode,
    DuplicatePhoto,
    PhotoOfAnotherFolder,
    ReviewOutsidePlan,
    PhotoOutsidePlan,
    PhotoInInbox,
    ReadingsDisagree,
    UnreadablePhoto,
    DeskWithoutPhoto,
    DeskWithoutCode,
    EquipmentWithoutPhoto,
};

struct Finding {
    FindingKind kind = FindingKind::DeskWithoutPhoto;
    std::string room;        // of the (first) folder concerned
    std::string folder;      // the (first) folder concerned, relative to the site folder
    std::string folder_kind; // its kind, as in CheckFolder
    // The code, the photo's name (the first photo holding it for a
    // duplicate photo), the setting's key, the failed item's file name;
    // empty otherwise.
    std::string subject;
    // An unreadable photo's or a failed item's reason; for a setting, what
    // was read and what followed.
    std::string reason;
    std::vector<std::string> folders;  // duplicates: every folder holding it, site order
    std::vector<std::string> photos{}; // duplicate photo: its name in each of `folders`
    // Photo outside the plan: the codes read in it; readings that disagree:
    // the texts read of one label.
    std::vector<std::string> codes{};
    // Duplicate code: those of `folders` where the code was typed by hand
    // (site_review.json), not read from a photo.
    std::vector<std::string> typed_in{};
    // Photo of another folder: the folder whose location label it shows.
    std::string other_folder{};
};

struct SiteCheckResult {
    std::size_t desks = 0;            // desks left out by the run included, never documented
    std::size_t rooms_left_out = 0;   // sections the run left out (their desks not counted)
    std::size_t desks_documented = 0; // desks with at least one code, or marked as without label
    std::size_t desks_read = 0;       // desks with a code read from a photo
    std::size_t desks_typed = 0;      // desks whose only codes were typed
    std::size_t desks_no_label = 0;   // desks without a code, marked as without label
    std::size_t codes = 0;            // codes, one per folder and text, read and typed
    std::size_t codes_typed = 0;      // of those, typed
    std::vector<Finding> findings;    // worst kind first, then site order
};

// The check over the folders, given in site order. `settings` are the
// findings about the configuration's values (see setting_findings.h); they
// join the others in kind order.
SiteCheckResult check_site(const std::vector<CheckFolder>& folders,
                           std::vector<Finding> settings = {});

// Adds findings about items of the run (FailedItem, ChangedDuringRun) in
// their place by kind.
void add_run_findings(SiteCheckResult& result, std::vector<Finding> findings);

// A stable name of the kind for files and JSON, e.g. "duplicate-code".
std::string_view finding_kind_name(FindingKind kind);

// A heading of the kind for people, e.g. "Code in several folders".
std::string_view finding_kind_title(FindingKind kind);

// One line describing the finding, e.g.
// "Code in several folders: 'SN-1' in Open Office/P1A, Open Office/P1B".
std::string finding_text(const Finding& finding);

} // namespace plotwell
