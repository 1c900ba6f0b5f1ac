/*
 * Builds an editing form for one section of the configuration and reads it back as JSON. The
 * constructor makes the header and then one row per key; the kind of the value picks the row's
 * builder, and the key may add an extra to it. Each editor is linked to a holder registered in
 * bindings_, and harvest works from those holders, not from the widgets. shown_keys_ gathers the
 * keys that have an editor, so that harvest can tell them from the rest of the section. section_
 * keeps the values the form was opened with, and changes are found by comparing two harvests.
 */
#include "editor/section_form.h"

#include <algorithm>
#include <map>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "config/attributes.h"
#include "config/catalogue.h"
#include "config/field_check.h"
#include "config/locators.h"
#include "config/readings.h"
#include "editor/pod_size_editor.h"
#include "widgets/color_button.h"
#include "widgets/elided_label.h"
#include "widgets/field_links.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

namespace plotwell {

namespace {

// Uses the font the widget has at the time of the call, so the font must be set before a width is
// taken from this.
int char_width(const QWidget* w, int chars) {
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

QLabel* grey_label(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = plain_label(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, grey_text_color());
    label->setPalette(pal);
    return label;
}

QFont grey_font() {
    return ui_font("Helvetica", 10, true);
}

// The rows of a section: every key but the three without rows, by weight.
std::vector<std::string> row_keys(const Json& attrs) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : attrs.items())
        if (key != kRoomAvailable && key != kMaxPodDeskSize && key != kPodCounts)
            keys.push_back(key);
    return order_by_weight(std::move(keys));
}

// An entry `chars` characters wide where there is room, which narrow windows
// shrink down to five characters before anything else gives way.
class FieldEdit : public QLineEdit {
public:
    // The Preferred policy replaces a line edit's usual expanding one, so spare width is not
    // claimed and a suffix can stay close to the text. With a digit 7 pixels wide, a 20-character
    // entry asks for 152 pixels and shrinks no further than 47.
    FieldEdit(int chars, QWidget* parent) : QLineEdit(parent), chars_(chars) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(char_width(this, 5) + 12);
    }
    QSize sizeHint() const override {
        return {char_width(this, chars_) + 12, QLineEdit::sizeHint().height()};
    }

private:
    int chars_;
};

// The letter after the end locator: the last desk letter of the section's
// default pod size (8 when it has none); empty when that does not read as an
// integer.
QString end_letter(const Json& section) {
    const Json* size = nullptr;
    if (section.is_object())
        if (auto it = section.find(kMaxPodDeskSize); it != section.end())
            size = &*it;
    // A missing key and an unreadable value differ: the first falls back to 8, the second gives no
    // number and so an empty suffix.
    const std::optional<std::int64_t> n = size ? read_int(*size) : std::optional<std::int64_t>(8);
    return n ? QString::fromStdString(letters_for_count(*n)) : QString();
}

// The locator's text without a leading "{prefix}." (once).
QString locator_field_text(const Json& value, const std::string& prefix) {
    std::string text = value_text(value);
    const std::string lead = prefix + ".";
    // Searching backwards from position 0 tests only the start of the text. With the prefix "AB",
    // "AB.AB.1" becomes "AB.1", while "ABC.1" stays whole because the dot is part of the lead.
    if (text.rfind(lead, 0) == 0)
        text.erase(0, lead.size());
    return QString::fromStdString(text);
}

// The mark of a field whose text does not read: a frame in the danger colour
// and the reason as tooltip; "reads" is false. An empty reason clears it.
void show_reading(QLineEdit* edit, const std::string& reason) {
    const bool reads = reason.empty();
    // Marks are redone for all fields at each keystroke, so an unchanged one returns before the
    // costly style sheet change. The property is not yet valid on the first call, which therefore
    // goes through; a new reason alone also goes through and updates the tooltip.
    if (edit->property("reads").isValid() && edit->property("reads").toBool() == reads &&
        edit->toolTip() == QString::fromStdString(reason))
        return;
    edit->setProperty("reads", reads);
    edit->setToolTip(QString::fromStdString(reason));
    edit->setStyleSheet(reads ? QString()
                              : QStringLiteral("QLineEdit { border: 2px solid %1; "
                                               "border-radius: 3px; padding: 1px 2px; }")
                                    .arg(role_color(ColorRole::Danger).name()));
}

} // namespace

// Integer, Real and Text share one builder, since their kind is passed on to the check and the
// binding. A kind without an entry gets a text field as well.
SectionForm::RowBuilder SectionForm::builder_for(FieldKind kind) {
    static const std::map<FieldKind, RowBuilder> builders = {
        {FieldKind::Flag, &SectionForm::add_flag_field},
        {FieldKind::Locator, &SectionForm::add_locator_field},
        {FieldKind::Integer, &SectionForm::add_text_field},
        {FieldKind::Real, &SectionForm::add_text_field},
        {FieldKind::Text, &SectionForm::add_text_field},
    };
    const auto it = builders.find(kind);
    return it == builders.end() ? &SectionForm::add_text_field : it->second;
}

// The kind has to match because an extra relies on what its row made: the pod sizes need the flag
// holder, which only a flag row sets. If that key holds something else, the row is built plain and
// the two pod keys are not entered as shown.
void SectionForm::add_extra(FieldCell& field, const std::string& key, FieldKind kind) {
    // What a key adds to its row, for the kind of row it was made for.
    static const std::map<std::string_view, std::pair<FieldKind, RowExtra>> extras = {
        {kDesksStartLocator, {FieldKind::Locator, &SectionForm::add_start_suffix}},
        {kDesksEndLocator, {FieldKind::Locator, &SectionForm::add_end_suffix}},
        {kVariablePodSizes, {FieldKind::Flag, &SectionForm::add_pod_sizes}},
    };
    if (const auto it = extras.find(key); it != extras.end() && it->second.first == kind)
        (this->*it->second.second)(field);
}

// A section that is not an object is replaced by an empty one, so the later look-ups and the loop
// over its keys work and the form has just its header.
SectionForm::SectionForm(std::string key, Json section, std::string site_prefix, QWidget* parent)
    : QWidget(parent), key_(std::move(key)),
      section_(section.is_object() ? std::move(section) : Json::object()),
      site_prefix_(std::move(site_prefix)) {
    setObjectName("section_form");
    shown_keys_.insert(std::string(kRoomAvailable));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_header());
    layout->addSpacing(20);
    layout->addWidget(build_rows(), 1);
}

QWidget* SectionForm::build_header() {
    // Typing changes this holder only; key_ stays the same until move_to is called.
    name_ = make_text_holder(QString::fromStdString(display_name(key_)));
    auto* header = new QWidget(this);
    header->setObjectName("form_header");
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    QLabel* name_label = plain_label("Name:", header);
    name_label->setFont(ui_font("Helvetica", 10));
    auto* name_edit = new QLineEdit(header);
    name_edit->setObjectName("name_field");
    name_edit->setFont(ui_font("Helvetica", 14, true));
    name_edit->setMinimumWidth(char_width(name_edit, 6));
    link_line_edit(name_edit, name_);
    auto* available = new ToggleSwitch("Room Available", ColorRole::Success, header);
    available->setObjectName("room_available_toggle");
    // The same flag reading as the list icon.
    FlagHolderPtr available_holder = make_flag_holder(section_available(section_));
    link_toggle(available, available_holder);
    // Unlike toggled, clicked is not emitted when code sets the state, so the signal stands for an
    // action by the user.
    connect(available, &QAbstractButton::clicked, this, &SectionForm::availabilityChanged);
    hl->addWidget(name_label);
    hl->addSpacing(5);
    hl->addWidget(name_edit, 1);
    hl->addSpacing(20);
    hl->addWidget(available);
    bindings_->set(std::string(kRoomAvailable), Binding::of_flag(available_holder));
    return header;
}

QScrollArea* SectionForm::build_rows() {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps Tab moving between the fields without a stop at the scroll area itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The panel follows the visible width and scrolls vertically only.
    scroll->setWidgetResizable(true);
    auto* panel = new QWidget();
    panel->setObjectName("attribute_panel");
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    panel_layout->setSpacing(0);

    auto* rows = new QWidget(panel);
    rows->setObjectName("row_panel");
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // The value column takes extra width and gives it up first.
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const std::string& key : row_keys(section_))
        add_row(grid, row++, key, section_[key]);
    panel_layout->addWidget(rows);
    // Takes up the height left over, so that a few rows stay together at the top.
    panel_layout->addStretch(1);
    // The panel has its layout by now, as setWidget requires, and the scroll area becomes its
    // owner.
    scroll->setWidget(panel);
    return scroll;
}

// Fills the three columns of one row. The cell and its layout must be in the FieldCell before the
// builder runs, because builders and extras add their widgets there.
void SectionForm::add_row(QGridLayout* grid, int row, const std::string& key, const Json& value) {
    // The grid was made on the row panel, so this is the parent the cells need.
    QWidget* panel = grid->parentWidget();
    grid->addWidget(build_name_cell(panel, key), row, 0, Qt::AlignTop | Qt::AlignLeft);
    FieldCell field;
    field.cell = new QWidget(panel);
    auto* cl = new QVBoxLayout(field.cell);
    cl->setContentsMargins(5, 5, 5, 5);
    cl->setSpacing(0);
    field.extras = cl;
    shown_keys_.insert(key);
    (this->*builder_for(kind_for_value(key, value)))(field, key, value);
    grid->addWidget(field.cell, row, 1);
    grid->addWidget(build_delete_cell(panel, key), row, 2, Qt::AlignTop);
}

QWidget* SectionForm::build_name_cell(QWidget* panel, const std::string& key) {
    auto* name_cell = new QWidget(panel);
    auto* nl = new QVBoxLayout(name_cell);
    nl->setContentsMargins(5, 5, 5, 5);
    nl->setSpacing(2);
    // The name asks for 25 characters and elides (with a tooltip) when the
    // window is narrow.
    auto* name = new ElidedLabel(QString::fromStdString(display_name(key)), name_cell);
    name->setPreferredChars(25);
    nl->addWidget(name);
    if (const AttributeInfo* info = find_attribute(key); info && !info->description.empty()) {
        QLabel* desc = grey_label(QString::fromStdString(info->description),
                                  ui_font("Helvetica", 11), name_cell);
        desc->setWordWrap(true);
        // With the cell's margins of 5 on both sides this gives 260, the maximum set for the cell
        // below. The small minimum lets the wrapped text narrow along with the window.
        desc->setMaximumWidth(250);
        desc->setMinimumWidth(char_width(desc, 10));
        nl->addWidget(desc);
    }
    nl->addStretch(1);
    name_cell->setMaximumWidth(260);
    return name_cell;
}

// Reading the value as bool needs a JSON boolean, so the kind Flag must be given to no other
// value.
void SectionForm::add_flag_field(FieldCell& field, const std::string& key, const Json& value) {
    auto* toggle = new ToggleSwitch(QString(), ColorRole::Primary, field.cell);
    toggle->setObjectName(QString::fromStdString(key));
    // Set before add_extra, since the pod size panel is handed this holder.
    field.flag = make_flag_holder(value.get<bool>());
    link_toggle(toggle, field.flag);
    field.extras->addWidget(toggle, 0, Qt::AlignLeft | Qt::AlignTop);
    add_extra(field, key, FieldKind::Flag);
    field.extras->addStretch(1);
    bindings_->set(key, Binding::of_flag(field.flag));
}

// Shows the site prefix as a fixed label and leaves only the rest to edit: with the prefix "AB", a
// value reading "AB.3" appears as "AB." and an entry holding "3". harvest passes the prefix along
// when the text is read back.
void SectionForm::add_locator_field(FieldCell& field, const std::string& key, const Json& value) {
    QBoxLayout* cell_layout = field.extras;
    auto* line = new QHBoxLayout();
    line->setSpacing(0);
    line->addWidget(
        grey_label(QString::fromStdString(site_prefix_ + "."), grey_font(), field.cell));
    auto* edit = new FieldEdit(20, field.cell);
    edit->setObjectName(QString::fromStdString(key));
    TextHolderPtr holder = make_text_holder(locator_field_text(value, site_prefix_));
    link_line_edit(edit, holder);
    // Comes after the link because the check reads the entry's text at once.
    check_reading(edit, key, FieldKind::Locator);
    line->addWidget(edit);
    // Extras now go on the same line, directly after the entry, instead of under it. cell_layout
    // keeps hold of the cell's own layout, which the line joins at the end.
    field.extras = line;
    add_extra(field, key, FieldKind::Locator);
    line->addStretch(1);
    cell_layout->addLayout(line);
    cell_layout->addStretch(1);
    bindings_->set(key, Binding::of_text(FieldKind::Locator, holder));
}

void SectionForm::add_text_field(FieldCell& field, const std::string& key, const Json& value) {
    auto* edit = new FieldEdit(25, field.cell);
    edit->setObjectName(QString::fromStdString(key));
    TextHolderPtr holder = make_text_holder(QString::fromStdString(value_text(value)));
    link_line_edit(edit, holder);
    check_reading(edit, key, kind_for_value(key, value));
    field.extras->addWidget(edit, 0, Qt::AlignLeft | Qt::AlignTop);
    field.extras->addStretch(1);
    // The kind is stored with the text, so a number edited as text can still be read back as the
    // kind it had.
    bindings_->set(key, Binding::of_text(kind_for_value(key, value), holder));
}

void SectionForm::add_start_suffix(FieldCell& field) {
    field.extras->addSpacing(2);
    field.extras->addWidget(grey_label("A", grey_font(), field.cell));
}

void SectionForm::add_end_suffix(FieldCell& field) {
    field.extras->addSpacing(2);
    // A holder and not a fixed letter as at the start, because the pod size editor is given it
    // too. It is made only when the section has an end locator row.
    end_suffix_ = make_text_holder(end_letter(section_));
    QLabel* suffix = grey_label(QString(), grey_font(), field.cell);
    suffix->setObjectName("end_locator_suffix");
    link_label(suffix, end_suffix_);
    field.extras->addWidget(suffix);
}

void SectionForm::add_pod_sizes(FieldCell& field) {
    auto* panel = new QWidget(field.cell);
    panel->setObjectName("pod_size_panel");
    field.extras->addWidget(panel);
    // Both keys are edited inside this panel and have no row of their own. Unless they are entered
    // here, harvest would treat them as keys without an editor.
    shown_keys_.insert(std::string(kMaxPodDeskSize));
    shown_keys_.insert(std::string(kPodCounts));
    // end_suffix_ is still empty at this point if no end locator row has been built before this
    // one. The callback hands out a pointer into the form's section, so it must not be used after
    // the form is gone.
    PodSizeEditor::attach(
        {panel, field.flag, bindings_, end_suffix_, [this]() -> const Json* { return &section_; }});
}

QWidget* SectionForm::build_delete_cell(QWidget* panel, const std::string& key) {
    // The folder name cannot be deleted: a placeholder keeps the column.
    if (key == kFolderName) {
        auto* placeholder = new QWidget(panel);
        placeholder->setFixedWidth(char_width(placeholder, 3) + 10);
        return placeholder;
    }
    auto* del = new ColorButton(QString::fromUtf8("\u00d7"), ColorRole::Danger,
                                ColorButton::Variant::Outline, panel);
    del->setObjectName(QString::fromStdString("delete_" + key));
    // Set before the width, which is measured in this font.
    del->setFont(ui_font("Helvetica", 12, true));
    del->setFixedWidth(char_width(del, 3) + 20);
    del->setToolTip(QStringLiteral("Delete %1").arg(QString::fromStdString(display_name(key))));
    // The form does not remove the row itself; it only reports the request. The key is captured by
    // value because the reference does not outlive the building of the rows.
    connect(del, &QPushButton::clicked, this, [this, key] { emit deleteRequested(key); });
    connect(del, &ColorButton::pointerEntered, this, [this, key] { highlight_related(key, true); });
    connect(del, &ColorButton::pointerLeft, this, [this, key] { highlight_related(key, false); });
    delete_buttons_.emplace_back(key, del);
    return del;
}

// Shows which keys belong together while the pointer is on a delete button. Leaving resets the
// buttons whatever the key was.
void SectionForm::highlight_related(const std::string& key, bool entering) {
    if (!entering) {
        for (auto& [k, button] : delete_buttons_)
            if (button)
                button->setVariant(ColorButton::Variant::Outline);
        return;
    }
    // The key, the keys it depends on, and the keys that depend on it.
    std::vector<std::string> related{key};
    if (const AttributeInfo* info = find_attribute(key))
        related.insert(related.end(), info->dependencies.begin(), info->dependencies.end());
    // Goes one step only. If C depends on B and B on A, pointing at A lights A and B but not C.
    // Dependents are looked for among keys with a delete button, so the folder name is left out.
    for (const auto& [k, button] : delete_buttons_)
        if (const AttributeInfo* info = find_attribute(k))
            if (std::find(info->dependencies.begin(), info->dependencies.end(), key) !=
                info->dependencies.end())
                related.push_back(k);
    for (const auto& [k, button] : delete_buttons_)
        if (button && std::find(related.begin(), related.end(), k) != related.end())
            button->setVariant(ColorButton::Variant::Solid);
}

void SectionForm::check_reading(QLineEdit* edit, const std::string& key, FieldKind kind) {
    // Entered before the refresh so that the new field gets its mark right away. An end locator
    // built ahead of the start is marked again once the start's row arrives.
    checked_.push_back({key, kind, edit});
    // Every mark is redone: the end locator's depends on the start's text.
    connect(edit, &QLineEdit::textChanged, this, &SectionForm::refresh_marks);
    refresh_marks();
}

void SectionForm::refresh_marks() {
    // Stays empty when the section has no start locator row, and the range check is then given an
    // empty start.
    QString start;
    for (const CheckedField& f : checked_)
        if (f.edit && f.key == kDesksStartLocator)
            start = f.edit->text();
    for (const CheckedField& f : checked_) {
        if (!f.edit)
            continue;
        const std::string text = f.edit->text().toStdString();
        std::string reason = field_text_problem(f.key, f.kind, text);
        // The range is checked only when the end locator's own text reads, so a field shows one
        // reason at a time, its own first.
        if (reason.empty() && f.key == kDesksEndLocator)
            reason = pod_range_problem(start.toStdString(), text);
        show_reading(f.edit, reason);
    }
}

// Reads the form without changing it, so it can be called at any time. A missing availability flag
// counts as not available, and the name is returned as typed, not turned into a key.
SectionForm::Harvest SectionForm::harvest() const {
    const Binding* available = bindings_->find(kRoomAvailable);
    Json attributes = harvest_bindings(
        *bindings_, available && available->flag && available->flag->get(), site_prefix_);
    keep_unshown_keys(attributes, section_, shown_keys_);
    return {name_->get().toStdString(), std::move(attributes)};
}

void SectionForm::move_to(const std::string& key) {
    if (key == key_)
        return;
    // key_ is already the new one when the signal goes out, so a slot that asks the form sees the
    // new state. The typed name and the baseline are not touched.
    const std::string from = std::exchange(key_, key);
    emit renamed(from, key_);
}

// False until mark_unchanged has been called once. Since contents are compared, an edit that is
// typed back no longer counts as a change.
bool SectionForm::changed() const {
    const Harvest now = harvest();
    return baseline_ && (now.name != baseline_->name || now.attributes != baseline_->attributes);
}

void SectionForm::mark_unchanged() {
    // Taken from harvest and not from section_, so a value that merely comes back from its editor
    // in another form is not mistaken for an edit.
    baseline_ = harvest();
}

// Stands in where no section is shown and uses nothing of a form. The scroll bar is always on, as
// in build_rows, so it does not come and go between the two.
QWidget* SectionForm::empty_frame(QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 20, 0, 0);
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll);
    return frame;
}

} // namespace plotwell
