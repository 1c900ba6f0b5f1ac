#pragma once
// The Configuration Editor: the main window with the section list, the form
// of the selected section and the footer actions. The configuration itself
// and the rules that need no widgets live in the section model; the form
// shows one section and hands its edits back through its harvest.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "base/site_context.h"
#include "config/json_document.h"
#include "config/section_model.h"
#include "editor/editor_options.h"
#include "script/check_only.h"
#include "script/site_script.h"
#include "widgets/dialogs.h"

class QCloseEvent;

namespace plotwell {

class AddAttributesDialog;
class ColorButton;
class ReviewWindow;
class ScriptRun;
class SectionForm;
class SectionList;
struct RunReport;

class ConfigUI : public QMainWindow {
    Q_OBJECT
public:
    // Loads config.json of the site. An absent or non-JSON file shows the
    // "Error" dialog and throws ExitRequest{1}; any other load failure throws
    // std::runtime_error.
    ConfigUI(const SiteContext& site, Dialogs& dialogs, EditorOptions options = {},
             QWidget* parent = nullptr);
    ~ConfigUI() override;

    // The actions of the window's buttons and shortcuts.
    void add_section();
    void delete_current_section();
    bool save_config();
    void run_script();
    void add_attribute_dialog();
    // Opens the review view of the site (or raises the one open). With the
    // check of a run that has just ended it shows that check; without, it
    // starts a check-only run to fill itself.
    void open_review(const SiteCheckSummary* check = nullptr);
    // Writes the site's location_labels.html (every desk and equipment
    // folder of the saved plan) and says where, or why not.
    void write_labels();
    void delete_attribute(const std::string& key);

    // Writes the form on show back into the model (the harvest). A refused
    // rename shows its error; false then.
    bool harvest_view();

    // Update check: starts it; shows the dialog, or keeps it until a running
    // site script ends.
    void start_update_check();
    void on_update_found(const std::string& version, const std::string& notes);

    // The site script that "Save & Run Script" runs (run_script_logic unless
    // replaced, e.g. by a test).
    using ScriptRunner =
        std::function<RunOutcome(const SiteContext& site, const ScriptOptions& options)>;
    void set_script_runner(ScriptRunner runner) { script_runner_ = std::move(runner); }
    // The check-only run of the review view (run_check_only unless replaced).
    void set_check_runner(ScriptRunner runner) { check_runner_ = std::move(runner); }
    ReviewWindow* review_window() const;
    // A run that would create more new folders than this (folders of the
    // folder plan that do not exist yet) asks first.
    static constexpr std::size_t kFolderQuestionLimit = 1000;

    // What the window holds. Its widgets are found by object name.
    const SectionModel& model() const { return model_; }
    const Json& config() const { return model_.data(); }
    const std::optional<std::string>& current_section() const { return model_.current(); }
    // Selects the list item of `key` the way the editor does itself (queued
    // selection event). False when the list has no such item.
    bool select_tree_item(const std::string& key);
    bool script_running() const { return run_ != nullptr; }
    // True when the window holds edits that are not in config.json: the
    // form on show differs from what it showed, or sections or attributes
    // were added, deleted, renamed or switched since the last save.
    bool has_unsaved_edits() const;

signals:
    // Emitted after "Save & Run Script" has shown its result message; ok is
    // true when the site script ran to its end. Not emitted when the save
    // failed and the script did not start.
    void scriptFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load_config();
    QWidget* build_sidebar(QWidget* parent);
    QWidget* build_detail_area(QWidget* parent);
    QLayout* build_footer(QWidget* parent);
    void install_shortcuts();
    void mark_saved();
    // Asks before closing with unsaved edits; false when the window stays.
    bool may_close();
    void update_footer();

    void populate_sidebar();
    void on_tree_select();

    // Shows the form of `key`, built afresh from the model.
    void select_room(const std::string& key);
    void drop_form();
    void on_toggle(bool on);

    void add_chosen_attributes(const std::string& section, const std::vector<std::string>& keys);
    void close_add_dialogs(const std::string& section);

    // Asks before a run that would create more than kFolderQuestionLimit new
    // folders; true when the run may go on.
    bool confirm_new_folders();
    void on_script_done(const RunReport& report);

    SiteContext site_;
    Dialogs& dialogs_;
    EditorOptions options_;
    SectionModel model_;

    SectionList* section_list_ = nullptr;
    QWidget* form_area_ = nullptr;
    QWidget* blank_ = nullptr;
    QPointer<SectionForm> form_;
    ColorButton* delete_section_button_ = nullptr;
    ColorButton* add_attribute_button_ = nullptr;

    ScriptRunner script_runner_ = [](const SiteContext& site, const ScriptOptions& o) {
        return run_script_logic(site, o);
    };
    ScriptRunner check_runner_ = [](const SiteContext& site, const ScriptOptions& o) {
        return run_check_only(site, o);
    };
    ScriptRun* run_ = nullptr;
    QPointer<ReviewWindow> review_;
    std::vector<QPointer<AddAttributesDialog>> add_dialogs_;
    std::vector<std::pair<std::string, std::string>> pending_updates_;

    bool edited_ = false; // sections or attributes changed since the last save
};

} // namespace plotwell
