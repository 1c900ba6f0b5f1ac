#pragma once
// What the result box says about a finished run of the site script.

#include "editor/script_run.h"
#include "widgets/result_box.h"

namespace plotwell {

// A run that ended with every item done: "Success" / "Script finished
// successfully!". One in which items failed (counted by the kinds of its
// lines): "Finished with errors" / "Script finished, but some items
// failed." with an error icon, the number of failed items and of photos
// left for the next run, and their lines. A stopped run:
// "Script stopped." and what was done. A failure: "Error" / "Failed to run
// script: {error}". The details list the run's error lines, then the site
// check's findings, then every console line of the run under the heading
// "Console lines of the run:". A run that ended with the site check adds its
// summary line to the informative text and the report and site folder to
// open.
RunSummary run_summary(const RunReport& report);

} // namespace plotwell
