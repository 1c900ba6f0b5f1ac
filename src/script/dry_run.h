#pragma once
// A run that changes nothing on the site: the same phases and check, played
// on a shadow of the site in a temporary folder.

#include <filesystem>

#include "script/site_script.h"

namespace plotwell {

// Builds a shadow of the site (the same folders; every other entry below the
// site folder a symbolic link to the original; config.json copied; nothing
// else of the site folder itself), runs the script there and removes the
// shadow. Console lines name the real site's paths: they say which folders a
// run would create (each folder line ends in " (new)" or " (already
// there)"), which photos it would rename and copy, and the check of
// the photos as they would be named. The summary line gets "(dry run: no
// files written)" in place of the report path. Only the temporary folder is
// written, and only new entries there (renamed links, empty files in place of
// the copies into "All Photos", the run's files), never through a link.
// ran is false when config.json is missing or not JSON, as for a real run.
RunOutcome run_dry(const SiteContext& site, const ScriptOptions& options);

} // namespace plotwell
