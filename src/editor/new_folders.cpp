/*
 * Checks the paths of each section's folder plan against the disk, then words the result as a
 * question for the user. The plan comes from plan_section, so no naming rules are repeated here;
 * this code only compares, sums and remembers the largest section.
 */
#include "editor/new_folders.h"

#include "config/readings.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "script/folder_plan.h"

namespace plotwell {

namespace {

// Folders of a section's plan that do not exist yet; none inside a section
// folder that does not exist.
std::size_t new_folder_count(const SectionPlan& plan) {
    if (plan.folders.empty())
        return 0;
    std::error_code ec;
    // The first entry of a plan has to be the section folder itself: if it is missing, the whole
    // plan counts as new without a further lookup.
    if (!std::filesystem::exists(plan.folders.front().path, ec))
        return plan.folders.size();
    return static_cast<std::size_t>(
        std::count_if(plan.folders.begin(), plan.folders.end(), [&](const PlannedFolder& f) {
            return !std::filesystem::exists(f.path, ec);
        }));
}

} // namespace

NewFolders count_new_folders(const std::filesystem::path& base_dir, const Json& config) {
    NewFolders run;
    if (!config.is_object())
        return run;
    for (const auto& [key, section] : config.items()) {
        try {
            if (!section_takes_part(key, section))
                continue;
            const std::size_t fresh = new_folder_count(plan_section(base_dir, key, section));
            run.total += fresh;
            // On a tie the earlier section stays; if nothing is new, largest_section stays empty.
            if (fresh > run.largest_count) {
                run.largest_count = fresh;
                run.largest_section = key;
            }
        } catch (const std::exception&) {
            break; // the run reports the value it cannot read
        }
    }
    return run;
}

QString new_folders_question(const NewFolders& plan) {
    // The name goes in last, so a percent sign followed by a digit in it is not taken for a place
    // to fill.
    return QStringLiteral("This run would create %1 new folders, %2 of them for the section '%3'. "
                          "Create them?")
        .arg(plan.total)
        .arg(plan.largest_count)
        .arg(QString::fromStdString(display_name(plan.largest_section)));
}

} // namespace plotwell
