#pragma once
// The site of this start of the editor, from the plan of base/site_launch:
// a named folder as it is, or the folder the user chooses in installed mode.

#include <filesystem>
#include <optional>

#include "base/console.h"
#include "base/site_context.h"
#include "base/site_launch.h"

namespace plotwell {

class SiteChooser;

// For a plan that names a folder, its site context. For a plan that asks,
// the chooser is offered the remembered sites of `recent_file` that still
// exist; the chosen folder goes to the front of the remembered list (a
// failure to write it is reported on `warn` and does not stop the start).
// nullopt when the user cancels.
std::optional<SiteContext> resolve_site(const SitePlan& plan, SiteChooser& chooser,
                                        const std::filesystem::path& recent_file,
                                        const LineSink& warn);

} // namespace plotwell
