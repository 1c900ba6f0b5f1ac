#pragma once
// The Configuration Editor: the main window with the section list, the
// section view of the selected section and the footer actions.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "widgets/dialogs.h"
#include "base/site_context.h"
#include "config/catalogue.h"
#include "config/json_document.h"
#include "editor/add_attributes_dialog.h"
#include "editor/bindings.h"
#include "editor/editor_options.h"
#include "editor/section_view.h"
#include "script/site_script.h"

class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;
class QScrollArea;
class QScrollBar;
class QGridLayout;
class QProgressDialog;
class QCloseEvent;

namespace plotwell {

class ColorButton;
class ToggleSwitch;
class ScriptRun;

class ConfigUI : public QMainWindow {
    Q_OBJECT
public:
    // Loads config.json of the site. An absent or non-JSON file shows the
    // "Error" dialog and throws ExitRequest{1}; any other load failure throws
    // std::runtime_error.
    ConfigUI(const SiteContext& site, Dialogs& dialogs, EditorOptions options = {},
             QWidget* parent = nullptr);
    ~ConfigUI() override;

    // --- Section list and window (editor window) ---
    void populate_sidebar();
    void update_sidebar_item(const std::string& room_name);
    void on_tree_select();
    void add_section();
    void delete_current_section();
    bool save_config();
    void run_script();

    // --- Section view ---
    void select_room(const std::string& room_name);
    void on_toggle(bool on);
    void on_del_hover(const std::string& key, bool entering);
    void update_data_from_widgets();
    void delete_attribute(const std::string& key);

    // --- Add-attributes dialog ---
    void add_attribute_dialog();

    // --- Update check ---
    void start_update_check();
    // Shows the update dialog, or keeps it until a running site script ends.
    void on_update_found(const std::string& version, const std::string& notes);

    // The site script that "Save & Run Script" runs (run_script_logic unless
    // replaced, e.g. by a test).
    using ScriptRunner =
        std::function<void(const std::filesystem::path& base_dir, const ScriptOptions& options)>;
    void set_script_runner(ScriptRunner runner) { script_runner_ = std::move(runner); }

    // Selects the list item of `key` the way the editor does itself (queued
    // selection event). False when the list has no such item.
    bool select_tree_item(const std::string& key);
    QTreeWidgetItem* tree_item(const std::string& key) const;
    // The section view on show, or nullptr.
    const SectionView* current_view() const;
    bool script_running() const { return run_ != nullptr; }
    QProgressDialog* progress_dialog() const;
    AddAttributesDialog* last_add_dialog() const { return add_dialog_; }

    // State, in the names the rest of the program uses.
    std::filesystem::path base_dir;
    std::filesystem::path config_path;
    std::string site_prefix;
    Json data = Json::object();
    const std::vector<AttributeInfo>& attr_metadata;
    std::optional<std::string> current_room;
    BindingMapPtr widgets = std::make_shared<BindingMap>();
    std::map<std::string, SectionView> view_cache;
    std::vector<std::pair<std::string, QPointer<ColorButton>>> del_btns_widgets;

    QTreeWidget* tree = nullptr;
    QSplitter* paned = nullptr;
    QWidget* detail_frame = nullptr;
    QWidget* header_frame = nullptr;
    QWidget* attrs_container = nullptr;
    QScrollArea* canvas = nullptr;
    QScrollBar* scrollbar = nullptr;
    QWidget* scrollable_frame = nullptr;
    ColorButton* add_section_button = nullptr;
    ColorButton* delete_section_button = nullptr;
    ColorButton* add_attribute_button = nullptr;
    ColorButton* run_script_button = nullptr;
    ColorButton* save_config_button = nullptr;

signals:
    // Emitted after "Save & Run Script" has shown its result message; ok is
    // true when the site script ran to its end. Not emitted when the save
    // failed and the script did not start.
    void scriptFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Json load_config();
    void create_layout();
    void post_selection_event();
    void render_attribute_row(QWidget* parent, QGridLayout* grid, int row_idx,
                              const std::string& key, const Json& value, SectionView& view);
    void clear_detail_area();
    void on_script_done(bool ok, const QString& error);

    Dialogs& dialogs_;
    EditorOptions options_;
    ScriptRunner script_runner_ = [](const std::filesystem::path& dir, const ScriptOptions& o) {
        run_script_logic(dir, o);
    };
    ScriptRun* run_ = nullptr;
    QPointer<AddAttributesDialog> add_dialog_;
    std::vector<std::pair<std::string, std::string>> pending_updates_;
};

} // namespace plotwell
