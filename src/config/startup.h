#pragma once
// The two start-up steps that prepare config.json before the editor opens.

#include <optional>
#include <string>

#include "base/console.h"
#include "base/result.h"
#include "base/site_context.h"

namespace plotwell {

// Writes the default configuration when nothing exists at config_path.
// Succeeds when the file existed or was written, else fails with the
// description of the write failure (the caller shows "Configuration Error"
// and exits 1).
Result<void> ensure_config_exists(const SiteContext& site, const LineSink& out);

// The text of the "Configuration Error" dialog.
std::string config_error_text(const std::string& error, const SiteContext& site);

// Rewrites the first dot-separated part of every locator to the site prefix.
// Always returns; reports on `out`.
void update_locators(const SiteContext& site, const LineSink& out);

} // namespace plotwell
