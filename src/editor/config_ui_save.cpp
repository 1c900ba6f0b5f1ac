// Saving, running the site script and showing update dialogs.

#include <exception>

#include <QProgressDialog>

#include "editor/config_ui.h"
#include "editor/script_run.h"
#include "editor/update_ui.h"

namespace plotwell {

bool ConfigUI::save_config() {
    update_data_from_widgets();
    try {
        if (auto error = write_config(config_path, data)) {
            dialogs_.error(this, "Error", QString::fromStdString(*error));
            return false;
        }
        dialogs_.information(this, "Saved", "Configuration saved!");
        populate_sidebar();
        if (current_room)
            select_tree_item(*current_room);
        return true;
    } catch (const std::exception& e) {
        dialogs_.error(this, "Error", QString::fromUtf8(e.what()));
        return false;
    }
}

void ConfigUI::run_script() {
    if (run_)
        return;
    if (!save_config())
        return;
    run_ = new ScriptRun(this, script_runner_, base_dir, options_.out);
    connect(run_, &ScriptRun::finished, this, &ConfigUI::on_script_done);
    run_->start();
}

QProgressDialog* ConfigUI::progress_dialog() const {
    return run_ ? run_->dialog() : nullptr;
}

void ConfigUI::on_script_done(bool ok, const QString& error) {
    run_->deleteLater();
    run_ = nullptr;
    if (ok)
        dialogs_.information(this, "Success", "Script finished successfully!");
    else
        dialogs_.error(this, "Error", QStringLiteral("Failed to run script: %1").arg(error));
    auto pending = std::move(pending_updates_);
    pending_updates_.clear();
    for (const auto& [version, notes] : pending)
        show_update_dialog(this, options_.update, version, notes);
    emit scriptFinished(ok);
}

void ConfigUI::on_update_found(const std::string& version, const std::string& notes) {
    if (run_) {
        pending_updates_.emplace_back(version, notes);
        return;
    }
    show_update_dialog(this, options_.update, version, notes);
}

} // namespace plotwell
