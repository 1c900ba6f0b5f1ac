#pragma once
// What phase 1 would do, worked out before any folder is made: for every
// available section, the folders it creates (in creation order, with their
// console lines) and its desk records, or why the section is refused. The
// folder phase applies this plan; the editor and a dry run can read it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/json_document.h"
#include "script/desk_record.h"

namespace plotwell {

// A section that would create more desk and item folders than this is
// refused before any of its folders is made.
inline constexpr std::int64_t kMaxSectionFolders = 100000;

// The desks of a pod when max_pod_desk_size does not say otherwise.
inline constexpr std::int64_t kDefaultPodSize = 8;

// An equipment count's key, the label in its folder names and the kind the
// site check gives its folders.
struct EquipmentLabel {
    const char* key;
    const char* label;
    const char* kind;
};

inline constexpr std::array<EquipmentLabel, 7> kEquipment = {{
    {"number_of_paper_printers", "Printer", "printer"},
    {"number_of_vms_printers", "VMS Printer", "vms-printer"},
    {"number_of_fargo_printers", "Fargo Printer", "fargo-printer"},
    {"number_of_phones", "Phone", "phone"},
    {"number_of_laptops", "Laptop", "laptop"},
    {"number_of_desktops", "Desktop", "desktop"},
    {"number_of_monitors", "Monitor", "monitor"},
}};

struct PlannedFolder {
    std::filesystem::path path;
    const char* line_start; // e.g. "  Created pod desk folder: "
    const char* desk_type;  // kPodDesk or kStandardDesk for a desk folder, else nullptr
    // The equipment kind ("printer", "phone", ...) for an equipment folder,
    // else nullptr.
    const char* equipment_kind = nullptr;
    // For a desk folder: whether its name is its locator (pod desks and
    // lettered standard desks) rather than "Desk {n}".
    bool named_by_locator = false;
};

struct SectionPlan {
    enum class Refusal {
        None,
        FolderNameOutside, // folder_name is absolute, leads out through "..", or is the site
        FolderLinkOutside, // the section folder leads out of the site through a link
        DeskNameOutside,   // a desk name built from locators is absolute or holds "/"
        TooManyFolders,    // more than kMaxSectionFolders desk and item folders
        GatheringFolder,   // the section folder is "All Photos", where the copies are gathered
    };

    std::string key;
    std::string folder_name;
    Refusal refusal = Refusal::None;
    // The one console line of a refused section, and its reason alone
    // (the line's part after "Skipped section {key}: ").
    std::string refusal_line;
    std::string refusal_reason;
    // Desk and item folders the section creates (the section folder not
    // counted), saturating at INT64_MAX; counted for a section refused for
    // too many folders too.
    std::int64_t folder_count = 0;
    // The section folder, then its pod desks, standard desks, equipment and
    // feature folders; empty for a refused section.
    std::vector<PlannedFolder> folders;
};

struct FolderPlan {
    // Every section that is available and has a folder name, in file order,
    // refused ones included.
    std::vector<SectionPlan> sections;
};

// The plan of one section that is available and has a folder name. Throws
// ScriptFailure when one of its values has the wrong type.
SectionPlan plan_section(const std::filesystem::path& base_dir, const std::string& key,
                         const Json& section);

// The plan of the whole configuration. Throws ScriptFailure when the
// configuration is not an object of objects or a value has the wrong type.
FolderPlan plan_site_folders(const std::filesystem::path& base_dir, const Json& config);

// True for a section that phase 1 processes or refuses (available, with a
// folder name). Throws ScriptFailure when the section is not an object.
bool section_takes_part(const std::string& key, const Json& section);

} // namespace plotwell
