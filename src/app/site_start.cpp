/*
 * Turns the start plan into a site context: a plan that already has a folder returns early, and
 * only the user's choice reads and rewrites the recent list.
 */
#include "app/site_start.h"

#include <vector>

#include "base/fs_ops.h"
#include "base/recent_sites.h"
#include "widgets/site_chooser.h"

namespace plotwell {

namespace fs = std::filesystem;

std::optional<SiteContext> resolve_site(const SitePlan& plan, SiteChooser& chooser,
                                        const fs::path& recent_file, const LineSink& warn) {
    if (plan.source != SiteSource::user_choice)
        return site_context_for(plan.folder);

    const std::vector<fs::path> remembered = read_recent_sites(recent_file);
    std::vector<fs::path> offered;
    for (const fs::path& site : remembered) {
        // Filters only the offer: a folder that is missing now, say on an unmounted disk, is still
        // in the list passed to with_recent_site.
        if (is_folder(site))
            offered.push_back(site);
    }
    const std::optional<fs::path> chosen = chooser.choose_site(offered);
    if (!chosen)
        return std::nullopt;
    const fs::path site = site_folder_from_argument(chosen->native());
    // An empty path means there is nowhere to remember the choice.
    if (!recent_file.empty()) {
        if (const Result<void> written =
                write_recent_sites(recent_file, with_recent_site(remembered, site));
            !written)
            warn("Could not remember the site folder: " + written.error());
    }
    return site_context_for(site);
}

} // namespace plotwell
