#pragma once
// What the result box says about a finished run of the site script.

#include "editor/script_run.h"
#include "widgets/result_box.h"

namespace plotwell {

// A run that ended: "Success" / "Script finished successfully!", or the
// warning "Finished with errors" / "Script finished, but N items failed."
// when items failed or were left for the next run, counted by the kinds of
// the run's lines (run_details.h); a warning too when a setting did not read
// or no room is switched on (nothing was made for a room). A stopped run:
// "Script stopped." and what was done. A failure: "Error" / "Failed to run
// script: {error}". The details list the failed items, then the site
// check's findings, then every console line of the run, each under its
// heading. A run that ended with the site check adds the check's summary
// line and under it "The site is complete." or "The site is not complete: N
// open items.", and offers the report and site folder to open.
RunSummary run_summary(const RunReport& report);

} // namespace plotwell
