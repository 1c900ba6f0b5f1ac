/*
 * Sets up a throwaway site on disk, opens the real editor window on it and drives that window
 * through its widgets. EditorSite writes the config first; open() then builds a window that
 * reports to the site's scripted dialogs and line collector. The free functions find widgets by
 * object name at the time of the call, so a lookup made after a section change sees the current
 * form. Input helpers send Qt test events, and settle() must run before a test checks effects that
 * Qt has queued. Results are read from the window, from the recorded dialogs and lines, or from
 * the file through saved().
 */
#pragma once
// A site folder with a config.json and an editor window on it, for tests.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "base/console.h"
#include "base/site_context.h"
#include "config/json_document.h"
#include "editor/add_attributes_dialog.h"
#include "editor/config_ui.h"
#include "editor/section_form.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/color_button.h"
#include "widgets/toggle_switch.h"

namespace plotwell::test {

// Must outlive the windows opened on it, because they are given its dialogs and a sink into its
// lines. Tests declare it before the window, so the window is destroyed first.
class EditorSite {
public:
    explicit EditorSite(const Json& config, const std::string& folder = "ABC") {
        // The order matters: the cache variable is set before any site or window code runs, and
        // write() needs the config path that site_context_for() fills in.
        use_own_cache_home();
        base = tmp.folder(folder);
        site = site_context_for(base);
        write(config);
    }

    void write(const Json& config) const {
        // The temporary stream closes at the end of the statement, so the file is complete on
        // return. Binary mode stops newline translation.
        std::ofstream(site.config_path, std::ios::binary) << dump_json(config);
    }

    std::unique_ptr<ConfigUI> open(PhotoCache* cache = nullptr) {
        EditorOptions options;
        options.update_delay_ms = -1;
        options.out = lines.sink();
        options.cache = cache;
        auto ui = std::make_unique<ConfigUI>(site, dialogs, options);
        ui->show();
        settle();
        return ui;
    }

    Json saved() const {
        // Reads the file again rather than the window's copy, so it shows what was really saved. A
        // read without a value gives a default Json.
        ConfigRead read = read_config(site.config_path);
        return read ? *read : Json();
    }

    // Lets queued selection events and deferred deletions run.
    static void settle() {
        // One pass can queue more work, hence several. Deferred deletions are sent explicitly
        // because processEvents() alone does not deliver them outside an event loop.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The editor tests never touch the user's ~/.cache: XDG_CACHE_HOME is a
    // folder of the test process, removed at its end.
    static std::filesystem::path use_own_cache_home() {
        static QTemporaryDir home;
        // The static initializer sets the variable once, on the first call; later sites in the
        // process share the same folder.
        static const bool set = qputenv("XDG_CACHE_HOME", home.path().toUtf8());
        (void)set;
        return home.path().toStdString();
    }

    // Declared first and so destroyed last, after the members that may refer to the folder.
    TempDir tmp;
    std::filesystem::path base;
    SiteContext site;
    ScriptedDialogs dialogs;
    LineCollector lines;
};

// The form of the section on show, and its parts.
inline SectionForm* section_form(const ConfigUI& ui) {
    return ui.findChild<SectionForm*>("section_form");
}
inline QWidget* rows_panel(const ConfigUI& ui) {
    // Searching inside the form keeps a config key from matching a widget elsewhere in the window.
    SectionForm* form = section_form(ui);
    return form ? form->findChild<QWidget*>("row_panel") : nullptr;
}
inline QWidget* header_panel(const ConfigUI& ui) {
    SectionForm* form = section_form(ui);
    return form ? form->findChild<QWidget*>("form_header") : nullptr;
}
// The keys the form on show has fields for, in the order its harvest writes.
inline QStringList bound_keys(const ConfigUI& ui) {
    QStringList out;
    if (SectionForm* form = section_form(ui))
        for (const std::string& key : form->bound_keys())
            out << QString::fromStdString(key);
    return out;
}
inline QTreeWidget* section_list(const ConfigUI& ui) {
    return ui.findChild<QTreeWidget*>("section_list");
}
inline QTreeWidgetItem* tree_item(const ConfigUI& ui, const std::string& key) {
    QTreeWidget* list = section_list(ui);
    // The section key is stored in the first column's UserRole, apart from the text on show. A
    // missing list or key gives null.
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString() == key)
            return list->topLevelItem(i);
    return nullptr;
}
// The Add-attributes dialog opened last that is still open.
inline AddAttributesDialog* last_add_dialog(const ConfigUI& ui) {
    // Children are listed in creation order, so the last is the newest. A dialog awaiting deferred
    // deletion still counts until settle() runs.
    const QList<AddAttributesDialog*> open = ui.findChildren<AddAttributesDialog*>();
    return open.isEmpty() ? nullptr : open.back();
}
inline QLineEdit* field(const ConfigUI& ui, const std::string& key) {
    QWidget* rows = rows_panel(ui);
    // The entry's object name is the config key itself. A key shown as a toggle gives null here,
    // since the type must match too.
    return rows ? rows->findChild<QLineEdit*>(QString::fromStdString(key)) : nullptr;
}
inline ToggleSwitch* toggle(const ConfigUI& ui, const std::string& key) {
    QWidget* rows = rows_panel(ui);
    return rows ? rows->findChild<ToggleSwitch*>(QString::fromStdString(key)) : nullptr;
}
inline ColorButton* delete_button(const ConfigUI& ui, const std::string& key) {
    QWidget* rows = rows_panel(ui);
    return rows ? rows->findChild<ColorButton*>(QString::fromStdString("delete_" + key)) : nullptr;
}
inline QLineEdit* name_field(const ConfigUI& ui) {
    QWidget* h = header_panel(ui);
    return h ? h->findChild<QLineEdit*>("name_field") : nullptr;
}
inline ToggleSwitch* available_toggle(const ConfigUI& ui) {
    QWidget* h = header_panel(ui);
    return h ? h->findChild<ToggleSwitch*>("room_available_toggle") : nullptr;
}
inline QString end_suffix(const ConfigUI& ui) {
    QWidget* rows = rows_panel(ui);
    QLabel* l = rows ? rows->findChild<QLabel*>("end_locator_suffix") : nullptr;
    // The marker tells a missing label from one with empty text.
    return l ? l->text() : QStringLiteral("<none>");
}

inline QList<ColorButton*> delete_buttons(const ConfigUI& ui) {
    QList<ColorButton*> out;
    if (QWidget* rows = rows_panel(ui))
        for (ColorButton* b : rows->findChildren<ColorButton*>())
            if (b->objectName().startsWith("delete_"))
                out << b;
    return out;
}
// A button of the window by its object name ("save_config_button", ...).
inline ColorButton* footer_button(const ConfigUI& ui, const char* name) {
    return ui.findChild<ColorButton*>(name);
}

// Replaces the entry's text by typing, as a user would.
inline void retype(QLineEdit* edit, const QString& text) {
    // Key events make the entry emit its editing signals, which setText() would not do in full. An
    // empty text just leaves the field cleared.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

inline void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Selects a list item as a user's click would.
inline void user_select(ConfigUI& ui, const std::string& key) {
    // The key must be in the list, as the item is used unchecked. Call settle() afterwards before
    // looking at the new form.
    QTreeWidgetItem* item = tree_item(ui, key);
    QRect r = section_list(ui)->visualItemRect(item);
    QTest::mouseClick(section_list(ui)->viewport(), Qt::LeftButton, {}, r.center());
}

// Top-level keys of an object, in order.
inline std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items())
        keys.push_back(k);
    return keys;
}

inline std::vector<std::string> tree_keys(const ConfigUI& ui) {
    std::vector<std::string> keys;
    // Unlike tree_item(), this needs the list to exist.
    QTreeWidget* list = section_list(ui);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        keys.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
    return keys;
}

} // namespace plotwell::test

namespace plotwell::test {
inline QStringList qsl(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v)
        out << QString::fromStdString(s);
    return out;
}
inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace plotwell::test

// Compares JSON values by their compact text (QCOMPARE cannot take Json).
#define QCOMPARE_JSON(actual, expected)                                                            \
    QCOMPARE(QString::fromStdString(::plotwell::Json(actual).dump()),                              \
             QString::fromStdString(::plotwell::Json(expected).dump()))
