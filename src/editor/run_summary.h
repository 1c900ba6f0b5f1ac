#pragma once
// What the result box says about a finished run of the site script.

#include "editor/script_run.h"
#include "widgets/result_box.h"

namespace plotwell {

// A run that ended: "Success" / "Script finished successfully!", with the
// number of failed items and their lines when any failed. A stopped run:
// "Script stopped." and what was done. A failure: "Error" / "Failed to run
// script: {error}". The run's error lines are in the details. A run that
// ended with the site check adds its summary line to the informative text,
// its findings to the details, and the report and site folder to open.
RunSummary run_summary(const RunReport& report);

} // namespace plotwell
