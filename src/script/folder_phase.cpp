#include "script/folder_phase.h"

#include <sys/stat.h>

#include "base/fs_ops.h"
#include "config/readings.h"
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
void add_record(const SectionPlan& plan, const PlannedFolder& folder, FolderPhaseResult& result) {
    const std::string name = folder.path.filename().string();
    if (folder.desk_type != nullptr)
        result.desks.push_back({plan.folder_name, name, folder.path, folder.desk_type, plan.key,
                                folder.named_by_locator ? name : std::string()});
    else if (folder.equipment_kind != nullptr)
        result.equipment.push_back(
            {plan.folder_name, name, folder.path, folder.equipment_kind, plan.key, {}});
}

// A desk folder that is a link out of the site, an equipment folder that
// leads out of it (its name holds the section's folder name, which may have
// parts): neither made, scanned nor listed.
bool links_out(const fs::path& base_dir, const PlannedFolder& folder) {
    if (folder.desk_type != nullptr)
        return is_link(folder.path) && leads_outside_site(base_dir, folder.path);
    return folder.equipment_kind != nullptr && leads_outside_site(base_dir, folder.path);
}

// The finding about a section, desk or equipment folder left out.
Finding left_out_finding(const SectionPlan& plan, const std::string& what) {
    Finding f;
    f.kind = FindingKind::UnreadSetting;
    f.room = display_name(plan.key);
    f.folder_kind = "setting";
    f.subject = plan.key;
    f.reason = what;
    return f;
}

void leave_out_section(const SectionPlan& plan, const std::string& why, RunContext& run) {
    run.left_out(LeftOutKind::Room,
                 left_out_finding(plan, "section '" + display_name(plan.key) +
                                            "' left out: " + why + "; none of its folders made"));
}

void leave_out_folder(const fs::path& base_dir, const SectionPlan& plan,
                      const PlannedFolder& folder, const std::string& why, RunContext& run) {
    const bool desk = folder.desk_type != nullptr;
    const char* what = desk                               ? "desk folder '"
                       : folder.equipment_kind != nullptr ? "equipment folder '"
                                                          : "folder '";
    run.left_out(desk ? LeftOutKind::Desk : LeftOutKind::Equipment,
                 left_out_finding(plan, what + folder.path.lexically_relative(base_dir).string() +
                                            "' of section '" + display_name(plan.key) +
                                            "' left out: " + why));
}

constexpr const char* kLinkOut = "a link to a folder outside the site folder";

// False when the section folder itself cannot be made: the section is then
// left out.
bool apply_section(const fs::path& base_dir, const SectionPlan& plan, RunContext& run,
                   FolderPhaseResult& result) {
    if (!plan.folders.empty())
        run.set_folder(plan.folders.front().path);
    bool first = true;
    for (const PlannedFolder& folder : plan.folders) {
        const bool section_folder = first;
        first = false;
        if (links_out(base_dir, folder)) {
            run.line(LineKind::Skipped, "  " + outside_link_line(folder.path));
            leave_out_folder(base_dir, plan, folder, kLinkOut, run);
            run.item_done();
            continue;
        }
        try {
            make_folder(folder.path);
        } catch (const InvalidPath& refused) {
            // A name the file system does not take: this folder is left
            // out, the others are made.
            if (section_folder) {
                run.line(LineKind::Skipped, "Skipped section " + plan.key + ": " + refused.what());
                leave_out_section(plan, refused.what(), run);
                return false;
            }
            run.line(LineKind::Skipped,
                     "  Skipped " + folder.path.string() + ": " + refused.what());
            leave_out_folder(base_dir, plan, folder, refused.what(), run);
            run.item_done();
            continue;
        }
        run.line(std::string(folder.line_start) + folder.path.string());
        run.item_done();
        add_record(plan, folder, result);
    }
    return true;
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
            leave_out_section(plan, plan.refusal_reason, run);
            continue;
        }
        if (!apply_section(base_dir, plan, run, result))
            continue;
        result.folder_names.push_back(plan.folder_name);
        result.section_keys.push_back(key);
    }
    return result;
}

FolderPhaseResult planned_folder_records(const fs::path& base_dir, const FolderPlan& plan,
                                         RunContext& run) {
    FolderPhaseResult result;
    for (const SectionPlan& section : plan.sections) {
        if (section.refusal != SectionPlan::Refusal::None) {
            leave_out_section(section, section.refusal_reason, run);
            continue;
        }
        result.folder_names.push_back(section.folder_name);
        result.section_keys.push_back(section.key);
        for (const PlannedFolder& folder : section.folders) {
            if (links_out(base_dir, folder))
                leave_out_folder(base_dir, section, folder, kLinkOut, run);
            else
                add_record(section, folder, result);
        }
    }
    return result;
}

} // namespace plotwell
