#include "script/folder_phase.h"

#include <sys/stat.h>

#include "base/fs_ops.h"
#include "script/folder_plan.h"
#include "script/site_bounds.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

bool is_link(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The desk or equipment record of a planned folder, when it is one.
void add_record(const fs::path& base_dir, const SectionPlan& plan, const PlannedFolder& folder,
                FolderPhaseResult& result) {
    const std::string name = folder.path.filename().string();
    if (folder.desk_type != nullptr)
        result.desks.push_back({plan.folder_name, name, folder.path, folder.desk_type, plan.key,
                                folder.named_by_locator ? name : std::string()});
    else if (folder.equipment_kind != nullptr && !leads_outside_site(base_dir, folder.path))
        result.equipment.push_back(
            {plan.folder_name, name, folder.path, folder.equipment_kind, plan.key, {}});
}

void apply_section(const fs::path& base_dir, const SectionPlan& plan, RunContext& run,
                   FolderPhaseResult& result) {
    if (!plan.folders.empty())
        run.set_folder(plan.folders.front().path);
    for (const PlannedFolder& folder : plan.folders) {
        // A desk folder that is a link out of the site is neither scanned
        // nor listed in the manifest.
        if (folder.desk_type != nullptr && is_link(folder.path) &&
            leads_outside_site(base_dir, folder.path)) {
            run.line(LineKind::Skipped, "  " + outside_link_line(folder.path));
            run.item_done();
            continue;
        }
        make_folder(folder.path);
        run.line(std::string(folder.line_start) + folder.path.string());
        run.item_done();
        add_record(base_dir, plan, folder, result);
    }
}

// The folders the phase will go through: those of every section up to the
// first one whose values cannot be read.
std::size_t planned_folder_count(const fs::path& base_dir, const Json& config) {
    std::size_t count = 0;
    try {
        for (const auto& [key, section] : config.items())
            if (section_takes_part(key, section))
                count += plan_section(base_dir, key, section).folders.size();
    } catch (const std::exception&) {
        // The phase reports the value it cannot read when it gets there.
    }
    return count;
}

} // namespace

FolderPhaseResult build_site_folders(const fs::path& base_dir, const Json& config,
                                     RunContext& run) {
    if (!config.is_object())
        throw ScriptFailure("the configuration is not an object of sections");
    run.set_total(planned_folder_count(base_dir, config));
    FolderPhaseResult result;
    for (const auto& [key, section] : config.items()) {
        if (!section_takes_part(key, section))
            continue;
        // Each section is planned just before it is made, so a section whose
        // values cannot be read fails the run after the sections before it.
        const SectionPlan plan = plan_section(base_dir, key, section);
        if (plan.refusal != SectionPlan::Refusal::None) {
            run.line(LineKind::Skipped, plan.refusal_line);
            continue;
        }
        result.folder_names.push_back(plan.folder_name);
        result.section_keys.push_back(key);
        apply_section(base_dir, plan, run, result);
    }
    return result;
}

FolderPhaseResult planned_folder_records(const fs::path& base_dir, const FolderPlan& plan) {
    FolderPhaseResult result;
    for (const SectionPlan& section : plan.sections) {
        if (section.refusal != SectionPlan::Refusal::None)
            continue;
        result.folder_names.push_back(section.folder_name);
        result.section_keys.push_back(section.key);
        for (const PlannedFolder& folder : section.folders) {
            if (folder.desk_type != nullptr && is_link(folder.path) &&
                leads_outside_site(base_dir, folder.path))
                continue;
            add_record(base_dir, section, folder, result);
        }
    }
    return result;
}

} // namespace plotwell
