#pragma once
// Phase 1: the folders of every available section, and the desk records.

#include <filesystem>
#include <string>
#include <vector>

#include "config/json_document.h"
#include "script/desk_record.h"
#include "script/folder_plan.h"
#include "script/run_context.h"

namespace plotwell {

struct FolderPhaseResult {
    std::vector<DeskRecord> desks;         // creation order
    std::vector<std::string> folder_names; // folder names of the processed sections, file order
    std::vector<std::string> section_keys; // their keys, parallel to folder_names
    // Equipment folders (printers, phones, laptops, desktops, monitors), as
    // records whose `type` is the equipment kind ("printer", "vms-printer",
    // "phone", ...), creation order. Read for the site check only.
    std::vector<DeskRecord> equipment;
};

// Creates the folders that plan_section gives for each section and prints
// their lines. A refused section (folder or desk names outside the site
// folder, a link out of it, too many folders, the folder "All Photos") gets
// its one "Skipped section" line, has no folder made and takes no part in
// the run. A desk folder that is a link out of the site, or an equipment
// folder leading out of it, gets one line and no record; a folder whose
// name the file system does not take gets one line, and when it is the
// section folder the section takes no part in the run. Each of these is a
// folder left out (RunContext::left_out): an item that failed, and a
// finding naming the section and the reason. Throws ScriptFailure when a
// folder cannot be created for another reason or the configuration is not
// an object of objects.
FolderPhaseResult build_site_folders(const std::filesystem::path& base_dir, const Json& config,
                                     RunContext& run);

// The records build_site_folders would give for the plan, made without
// creating a folder or printing a line (refused sections and desk folders
// that are links out of the site left out, as there, and told to `run`).
// Folders that are not on disk are records all the same. For the
// check-only run.
FolderPhaseResult planned_folder_records(const std::filesystem::path& base_dir,
                                         const FolderPlan& plan, RunContext& run);

} // namespace plotwell
