#pragma once
// The site check alone, as the review view and `plotwell-run --check-only`
// run it after site_review.json changed.

#include "base/site_context.h"
#include "script/run_options.h"
#include "script/site_script.h"

namespace plotwell {

// Plans the site's folders from config.json without making any, takes each
// photo's codes from options.cache (a photo the cache does not hold is read
// and then kept there), applies site_review.json, writes site_codes.csv and
// site_report.html and prints the summary line; a desk photo that cannot be
// read gets a run's error line and counts as a failed item, as in a run. It makes no folder,
// renames nothing, copies nothing and writes no manifest. Holds the site folder's lock as a run
// does; missing or non-JSON config.json ends it after its line with ran = false, like a run.
RunOutcome run_check_only(const SiteContext& site, const ScriptOptions& options = {});

} // namespace plotwell
