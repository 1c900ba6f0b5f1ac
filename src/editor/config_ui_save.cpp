// Saving, running the site script, its result box and update dialogs.

#include <algorithm>
#include <exception>
#include <system_error>

#include "config/readings.h"
#include "editor/config_ui.h"
#include "editor/run_summary.h"
#include "editor/script_run.h"
#include "editor/update_ui.h"
#include "script/folder_plan.h"

namespace plotwell {

namespace {

// What the folder plan of a run creates.
struct PlannedRun {
    std::size_t new_folders = 0;     // of them, those that do not exist yet
    std::string largest_section;     // key of the section with the most new folders
    std::size_t largest_count = 0;   // its new folders
};

// Folders of a section's plan that do not exist yet; none inside a section
// folder that does not exist.
std::size_t new_folder_count(const SectionPlan& plan) {
    if (plan.folders.empty())
        return 0;
    std::error_code ec;
    if (!std::filesystem::exists(plan.folders.front().path, ec))
        return plan.folders.size();
    return static_cast<std::size_t>(
        std::count_if(plan.folders.begin(), plan.folders.end(), [&](const PlannedFolder& f) {
            return !std::filesystem::exists(f.path, ec);
        }));
}

// The plan section by section, as the folder phase makes it: a refused
// section creates nothing, and a section whose values cannot be read ends
// the run there, so the sections after it create nothing either.
PlannedRun plan_run(const std::filesystem::path& base_dir, const Json& config) {
    PlannedRun run;
    if (!config.is_object())
        return run;
    for (const auto& [key, section] : config.items()) {
        try {
            if (!section_takes_part(key, section))
                continue;
            const SectionPlan plan = plan_section(base_dir, key, section);
            const std::size_t fresh = new_folder_count(plan);
            run.new_folders += fresh;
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

} // namespace

bool ConfigUI::save_config() {
    // A refused rename ends the save with its refusal: nothing is written,
    // so no "Configuration saved!" can follow it.
    if (!harvest_view())
        return false;
    try {
        if (const Result<void> saved = model_.save(site_.config_path); !saved) {
            dialogs_.error(this, "Error", QString::fromStdString(saved.error()));
            return false;
        }
        dialogs_.information(this, "Saved", "Configuration saved!");
        populate_sidebar();
        if (model_.current())
            select_tree_item(*model_.current());
        return true;
    } catch (const std::exception& e) {
        dialogs_.error(this, "Error", QString::fromUtf8(e.what()));
        return false;
    }
}

bool ConfigUI::confirm_new_folders(std::size_t total, std::size_t largest,
                                   const std::string& section) {
    if (total <= kFolderQuestionLimit)
        return true;
    return dialogs_.question(
        this, "Create Folders",
        QStringLiteral("This run would create %1 new folders, %2 of them for the section '%3'. "
                       "Create them?")
            .arg(total)
            .arg(largest)
            .arg(QString::fromStdString(display_name(section))));
}

void ConfigUI::run_script() {
    if (run_)
        return;
    if (!save_config())
        return;
    const PlannedRun plan = plan_run(site_.base_dir, model_.data());
    if (!confirm_new_folders(plan.new_folders, plan.largest_count, plan.largest_section))
        return;
    run_ = new ScriptRun(this, script_runner_, site_, options_.out);
    connect(run_, &ScriptRun::finished, this, &ConfigUI::on_script_done);
    run_->start();
}

void ConfigUI::on_script_done(const RunReport& report) {
    run_->deleteLater();
    run_ = nullptr;
    dialogs_.run_result(this, run_summary(report));
    auto pending = std::move(pending_updates_);
    pending_updates_.clear();
    for (const auto& [version, notes] : pending)
        show_update_dialog(this, options_.update, version, notes);
    emit scriptFinished(report.ok);
}

void ConfigUI::on_update_found(const std::string& version, const std::string& notes) {
    if (run_) {
        pending_updates_.emplace_back(version, notes);
        return;
    }
    show_update_dialog(this, options_.update, version, notes);
}

} // namespace plotwell
