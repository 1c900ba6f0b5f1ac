// Saving, running the site script, its result box and update dialogs.

#include <exception>

#include "config/readings.h"
#include "editor/config_ui.h"
#include "editor/new_folders.h"
#include "editor/review_window.h"
#include "editor/run_summary.h"
#include "editor/script_run.h"
#include "editor/update_ui.h"

namespace plotwell {

// Saves the configuration, runs the site script after a save and hands the result to the result
// box, the review view and the listeners of scriptFinished. The shared state is run_: run_script
// sets it and on_script_done clears it; in between, a second run does not start and updates that
// are found wait in pending_updates_. A run passes save_config and confirm_new_folders before
// ScriptRun starts, and its report comes back through on_script_done.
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
        mark_saved();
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

bool ConfigUI::confirm_new_folders() {
    const NewFolders plan = count_new_folders(site_.base_dir, model_.data());
    // The limit itself passes without a question: 1000 new folders go ahead, 1001 ask first.
    return plan.total <= kFolderQuestionLimit ||
           dialogs_.question(this, "Create Folders", new_folders_question(plan));
}

void ConfigUI::run_script() {
    if (run_)
        return;
    // Both would hold the site folder's lock: the run waits for the check.
    if (review_ && review_->check_run().running()) {
        dialogs_.information(this, "Review Desks",
                             "The review view is bringing the site check up to date. Run the "
                             "script again once its status line shows the check's result.");
        return;
    }
    // The save comes first because its harvest brings typed edits into the model that the folders
    // are counted from. Answering no to the question leaves the configuration saved and starts
    // nothing.
    if (!save_config() || !confirm_new_folders())
        return;
    run_ = new ScriptRun(this, script_runner_, site_, options_.out, options_.cache);
    connect(run_, &ScriptRun::finished, this, &ConfigUI::on_script_done);
    run_->start();
}

void ConfigUI::on_script_done(const RunReport& report) {
    // This slot handles a signal of run_ itself, so the object may only be deleted later, once the
    // emission is over.
    run_->deleteLater();
    run_ = nullptr;
    if (review_ && report.check.checked)
        review_->show_check(report.check);
    RunSummary summary = run_summary(report);
    // The action can outlive both the report and the window, so it holds its own copy of the check
    // and a guarded pointer.
    if (report.ok && report.check.checked)
        summary.actions.push_back({QStringLiteral("Review Desks"),
                                   QStringLiteral("review_desks_result_button"),
                                   [window = QPointer<ConfigUI>(this), check = report.check] {
                                       if (window)
                                           window->open_review(&check);
                                   }});
    dialogs_.run_result(this, summary);
    // The loop walks a local list, so an update queued while a dialog is up cannot invalidate it.
    auto pending = std::move(pending_updates_);
    pending_updates_.clear();
    for (const auto& [version, notes] : pending)
        show_update_dialog(this, options_.update, version, notes);
    emit scriptFinished(report.ok);
}

ReviewWindow* ConfigUI::review_window() const {
    return review_;
}

void ConfigUI::open_review(const SiteCheckSummary* check) {
    if (!review_) {
        review_ = new ReviewWindow(site_, options_.cache, check_runner_, this);
        if (check && check->checked)
            review_->show_check(*check);
        else
            review_->check_again();
    } else if (check && check->checked) {
        review_->show_check(*check);
    }
    review_->show();
    review_->raise();
    review_->activateWindow();
}

void ConfigUI::on_update_found(const std::string& version, const std::string& notes) {
    if (run_) {
        pending_updates_.emplace_back(version, notes);
        return;
    }
    show_update_dialog(this, options_.update, version, notes);
}

void ConfigUI::start_update_check() {
    plotwell::start_update_check(this, options_.update, options_.out,
                                 [this](const std::string& version, const std::string& notes) {
                                     on_update_found(version, notes);
                                 });
}

} // namespace plotwell
