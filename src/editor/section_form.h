#pragma once
// The form of one section: the header (name field, Room Available) over the
// attribute rows, one row per attribute. Each kind of field has one row
// builder; what a few keys add to their row (the locator suffixes, the pod
// size editor) is registered by key. The form owns its rows and their
// bindings, lights up related delete buttons while the pointer is on one,
// and hands its content back through harvest(). It tells the window what the
// user did through signals and never touches the configuration itself.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "config/attributes.h"
#include "config/json_document.h"
#include "editor/bindings.h"

class QBoxLayout;
class QGridLayout;
class QLayout;
class QLineEdit;
class QScrollArea;

namespace plotwell {

class ColorButton;

class SectionForm : public QWidget {
    Q_OBJECT
public:
    // The form of `section`, stored under `key`, for a site whose locators
    // start with "{site_prefix}.". Its object name is "section_form".
    SectionForm(std::string key, Json section, std::string site_prefix, QWidget* parent = nullptr);

    const std::string& key() const { return key_; }
    // The keys the form has fields for, in binding order.
    std::vector<std::string> bound_keys() const { return bindings_->keys(); }

    // What the form holds now: the typed name and the attribute map to store.
    // Keys of the section that no field shows are kept as stored.
    struct Harvest {
        std::string name;
        Json attributes;
    };
    Harvest harvest() const;

    // The window stored the section under a new key; emits renamed().
    void move_to(const std::string& key);

    // True when what the form holds differs from its baseline: what it was
    // built with, or what it held at the last mark_unchanged().
    bool changed() const;
    void mark_unchanged();

    // The empty frame of a form, in its place while no section is on show.
    static QWidget* empty_frame(QWidget* parent);

signals:
    // Room Available was clicked.
    void availabilityChanged(bool on);
    // The delete button of an attribute's row was clicked.
    void deleteRequested(const std::string& attribute);
    // The section now has the key `to`.
    void renamed(const std::string& from, const std::string& to);

private:
    // A row's value cell under construction: the layout its key's extras go
    // into and the flag of a toggle row.
    struct FieldCell {
        QWidget* cell = nullptr;
        QBoxLayout* extras = nullptr;
        FlagHolderPtr flag;
    };
    using RowBuilder = void (SectionForm::*)(FieldCell&, const std::string& key, const Json& value);
    using RowExtra = void (SectionForm::*)(FieldCell&);
    static RowBuilder builder_for(FieldKind kind);
    void add_extra(FieldCell& field, const std::string& key, FieldKind kind);

    QWidget* build_header();
    QScrollArea* build_rows();
    void add_row(QGridLayout* grid, int row, const std::string& key, const Json& value);
    QWidget* build_name_cell(QWidget* panel, const std::string& key);
    QWidget* build_delete_cell(QWidget* panel, const std::string& key);

    // Row builders, one per kind of field.
    void add_flag_field(FieldCell& field, const std::string& key, const Json& value);
    void add_locator_field(FieldCell& field, const std::string& key, const Json& value);
    void add_text_field(FieldCell& field, const std::string& key, const Json& value);
    // Extras of single keys.
    void add_start_suffix(FieldCell& field);
    void add_end_suffix(FieldCell& field);
    void add_pod_sizes(FieldCell& field);

    void highlight_related(const std::string& key, bool entering);
    // Marks a field whose text a run would not read (frame colour and the
    // reason as tooltip) while it is typed; the text is stored as typed.
    void check_reading(QLineEdit* edit, const std::string& key, FieldKind kind);
    void refresh_marks();

    struct CheckedField {
        std::string key;
        FieldKind kind;
        QPointer<QLineEdit> edit;
    };
    std::vector<CheckedField> checked_;

    std::string key_;
    Json section_;
    std::string site_prefix_;
    BindingMapPtr bindings_ = std::make_shared<BindingMap>();
    TextHolderPtr name_;       // the name field
    TextHolderPtr end_suffix_; // the letter after the end locator; null without that row
    std::set<std::string> shown_keys_;
    std::vector<std::pair<std::string, QPointer<ColorButton>>> delete_buttons_;
    std::optional<Harvest> baseline_; // taken at the first changed() or mark_unchanged()
};

} // namespace plotwell
