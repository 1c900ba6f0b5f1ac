#pragma once
// Photos under the section folders that lie outside the plan: in a folder
// the plan does not have (a desk folder left over after a desk count was
// lowered, a sub-folder) or loose in a section folder. They are read for
// codes and reported by the site check, never added to the manifest.

#include <filesystem>
#include <vector>

#include "script/consolidation.h"
#include "script/desk_record.h"
#include "script/folder_plan.h"
#include "script/site_check.h"
#include "script/site_check_run.h"

namespace plotwell {

// Every folder under the sections' folders (refused sections and section
// folders leading out of the site left out) that holds at least one photo
// and is neither a desk, an equipment nor a feature folder of the plan, in
// walk order. Each comes as a record whose `type` is kOutsidePlanKind,
// `folder` the section's folder name, `section` its key and `desk` the
// folder's path below the section folder ("" for the section folder itself).
std::vector<DeskRecord> find_outside_plan_folders(const std::filesystem::path& base_dir,
                                                  const FolderPlan& plan);

// The check's records of those folders, from the photos now in them: kind
// kOutsidePlanKind, each photo with the codes read in it.
std::vector<CheckFolder> gather_outside_plan_folders(const std::filesystem::path& base_dir,
                                                     const std::vector<DeskRecord>& folders,
                                                     const ScanRecorder& scans,
                                                     const std::vector<PhotoDigestRecord>& digests);

} // namespace plotwell
