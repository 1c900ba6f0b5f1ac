// The section view of ConfigUI: building it row by row, its hover highlight,
// the harvest back into the model and deleting an attribute.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/catalogue.h"
#include "config/locators.h"
#include "config/readings.h"
#include "widgets/color_button.h"
#include "widgets/elided_label.h"
#include "editor/config_ui.h"
#include "widgets/field_links.h"
#include "editor/pod_size_editor.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

namespace plotwell {

namespace {

// Builds the form of one section from the model and brings its edits back. select_room makes the
// header and one row per attribute; each field is linked to a holder, and the holders are
// registered in the view's bindings under their JSON key. harvest_view later reads those holders,
// not the widgets, and stores the result, moving the view when the section was renamed. The view
// is found in views_ by the model's current key, so the two must stay in step. Deleting an
// attribute harvests first, then rebuilds the form.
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

// The rows of a section: every key but the three without rows, by weight.
std::vector<std::string> row_keys(const Json& attrs) {
    // room_available has its toggle in the header, where build_header binds it, so a row here
    // would bind the same key twice.
    std::vector<std::string> keys;
    for (const auto& [key, value] : attrs.items())
        if (key != "room_available" && key != "max_pod_desk_size" && key != "pod_counts")
            keys.push_back(key);
    return order_by_weight(std::move(keys));
}

// An entry `chars` characters wide where there is room, which narrow windows
// shrink down to five characters before anything else gives way.
class FieldEdit : public QLineEdit {
public:
    FieldEdit(int chars, QWidget* parent) : QLineEdit(parent), chars_(chars) {
        // Preferred lets the layout go below the size hint, down to the minimum width set next;
        // the height stays fixed.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(char_width(this, 5) + 12);
    }
    QSize sizeHint() const override {
        // Measured from the font in use at each call. With a zero 8 pixels wide, a 20-character
        // entry asks for 20 * 8 + 12 = 172 pixels and can shrink to 5 * 8 + 12 = 52.
        return {char_width(this, chars_) + 12, QLineEdit::sizeHint().height()};
    }

private:
    int chars_;
};

// The letter after the end locator: the last desk letter of the section's
// default pod size (8 when it has none); empty when that does not read as an
// integer.
QString end_letter(const Json* section) {
    const Json* size = nullptr;
    if (section && section->is_object())
        if (auto it = section->find("max_pod_desk_size"); it != section->end())
            size = &*it;
    // Only a missing size falls back to 8, which includes a null section or one that is not an
    // object. A stored value that cannot be read gives no number and so an empty suffix.
    const std::optional<std::int64_t> n = size ? read_int(*size) : std::optional<std::int64_t>(8);
    return n ? QString::fromStdString(letters_for_count(*n)) : QString();
}

// The locator's text without a leading "{prefix}." (once).
QString locator_field_text(const Json& value, const std::string& prefix) {
    std::string text = value_text(value);
    // The dot is part of the match: with prefix "AB", "AB.12" becomes "12" and "AB.AB.12" becomes
    // "AB.12", while "ABC.12" stays whole.
    const std::string lead = prefix + ".";
    if (text.rfind(lead, 0) == 0)
        text.erase(0, lead.size());
    return QString::fromStdString(text);
}

} // namespace

// Shows the form of a section by building new widgets from what the model holds. It does not
// harvest, so a caller that wants to keep typed edits has to call harvest_view first, as
// delete_attribute does.
void ConfigUI::select_room(const std::string& key) {
    if (const SectionView* shown = current_view())
        shown->hide();
    // The key has to be current before the rows are built: add_locator_field reads the pod size
    // for the end letter from the model's current section.
    model_.show(key);
    // The list serves the hover highlight of the form on show only; build_delete_cell fills it
    // again row by row.
    delete_buttons_.clear();
    drop_view(key);
    // A section that is missing or not an object gives an empty set of attributes: the header
    // still appears, with no rows under it.
    Json attrs = Json::object();
    if (const Json* stored = model_.section(key); stored && stored->is_object())
        attrs = *stored;

    SectionView view;
    QWidget* header = build_header(key, attrs, view);

    auto* rows = new QWidget();
    rows->setObjectName("row_panel");
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // The value column takes extra width and gives it up first.
    grid->setColumnStretch(1, 1);
    view.header = header;
    view.rows = rows;

    int row = 0;
    // Each key comes from attrs itself, so the lookup finds an existing value and does not insert
    // a null one.
    for (const std::string& row_key : row_keys(attrs))
        render_attribute_row(rows, grid, row++, row_key, attrs[row_key], view);

    header_area_->layout()->addWidget(header);
    auto* panel_layout = static_cast<QVBoxLayout*>(attribute_panel_->layout());
    // The rows go in front of the layout's last item, which stays at the end. With two items in
    // the layout they land at index 1 and the last item moves to 2.
    panel_layout->insertWidget(panel_layout->count() - 1, rows);
    header->show();
    rows->show();

    // The view is stored only once its bindings are complete. As it is a local that is moved here,
    // no callback made during the build may keep a reference to it.
    views_[key] = std::move(view);
    update_footer();
}

// Builds the name entry and the availability toggle. The name goes into its own holder instead of
// the bindings, because harvest_view passes it to the model as a possible rename and not as an
// attribute.
QWidget* ConfigUI::build_header(const std::string& key, const Json& attrs, SectionView& view) {
    view.name_holder = make_text_holder(QString::fromStdString(display_name(key)));
    auto* header = new QWidget();
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    QLabel* name_label = plain_label("Name:", header);
    name_label->setFont(ui_font("Helvetica", 10));
    auto* name_edit = new QLineEdit(header);
    name_edit->setObjectName("name_field");
    name_edit->setFont(ui_font("Helvetica", 14, true));
    // char_width measures the font the widget has at that moment, so the font must be set before
    // this call.
    name_edit->setMinimumWidth(char_width(name_edit, 6));
    link_line_edit(name_edit, view.name_holder);
    auto* available = new ToggleSwitch("Room Available", ColorRole::Success, header);
    available->setObjectName("room_available_toggle");
    // The same flag reading as the list icon.
    FlagHolderPtr available_holder = make_flag_holder(section_available(attrs));
    link_toggle(available, available_holder);
    // The clicked signal comes from a user's click and not from setChecked, so giving the toggle
    // its first state does not write to the model.
    connect(available, &QAbstractButton::clicked, this, [this](bool on) { on_toggle(on); });
    hl->addWidget(name_label);
    hl->addSpacing(5);
    hl->addWidget(name_edit, 1);
    hl->addSpacing(20);
    hl->addWidget(available);
    view.bindings->set("room_available", Binding::of_flag(available_holder));
    return header;
}

// Fills one grid row: name in column 0, field in column 1, delete button or placeholder in column
// 2. The kind picks the field, and whatever is neither a flag nor a locator is edited as text.
void ConfigUI::render_attribute_row(QWidget* panel, QGridLayout* grid, int row,
                                    const std::string& key, const Json& value, SectionView& view) {
    grid->addWidget(build_name_cell(panel, key), row, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* cell = new QWidget(panel);
    auto* cl = new QVBoxLayout(cell);
    cl->setContentsMargins(5, 5, 5, 5);
    cl->setSpacing(0);
    switch (kind_for_value(key, value)) {
    case FieldKind::Flag:
        add_flag_field(cell, cl, key, value, view);
        break;
    case FieldKind::Locator:
        add_locator_field(cell, cl, key, value, view);
        break;
    default:
        add_text_field(cell, cl, key, value, view);
        break;
    }
    grid->addWidget(cell, row, 1);
    grid->addWidget(build_delete_cell(panel, key), row, 2, Qt::AlignTop);
}

QWidget* ConfigUI::build_name_cell(QWidget* panel, const std::string& key) {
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
        desc->setMaximumWidth(250);
        desc->setMinimumWidth(char_width(desc, 10));
        nl->addWidget(desc);
    }
    nl->addStretch(1);
    // 260 is the description's limit of 250 plus the left and right margins of 5 each.
    name_cell->setMaximumWidth(260);
    return name_cell;
}

void ConfigUI::add_flag_field(QWidget* cell, QVBoxLayout* layout, const std::string& key,
                              const Json& value, SectionView& view) {
    auto* toggle = new ToggleSwitch(QString(), ColorRole::Primary, cell);
    toggle->setObjectName(QString::fromStdString(key));
    // get<bool>() throws for a value that is not a boolean, so the Flag kind must be given to
    // boolean values only.
    FlagHolderPtr holder = make_flag_holder(value.get<bool>());
    link_toggle(toggle, holder);
    layout->addWidget(toggle, 0, Qt::AlignLeft | Qt::AlignTop);
    if (key == "variable_pod_sizes") {
        auto* panel = new QWidget(cell);
        panel->setObjectName("pod_size_panel");
        layout->addWidget(panel);
        // The end suffix holder is created with the desks_end_locator row, so the editor receives
        // it only if that row was built earlier. The section is looked up at each call, since a
        // stored pointer would not follow a later change of the current section.
        PodSizeEditor::attach({panel, holder, view.bindings, view.end_suffix,
                               [this]() -> const Json* {
                                   const auto& shown = model_.current();
                                   return shown ? model_.section(*shown) : nullptr;
                               }});
    }
    layout->addStretch(1);
    view.bindings->set(key, Binding::of_flag(holder));
}

void ConfigUI::add_locator_field(QWidget* cell, QVBoxLayout* layout, const std::string& key,
                                 const Json& value, SectionView& view) {
    auto* line = new QHBoxLayout();
    line->setSpacing(0);
    const QFont grey_font = ui_font("Helvetica", 10, true);
    line->addWidget(grey_label(QString::fromStdString(site_.site_prefix + "."), grey_font, cell));
    auto* edit = new FieldEdit(20, cell);
    edit->setObjectName(QString::fromStdString(key));
    // The field holds the locator without the site prefix, which stands in the grey label before
    // it; harvest_view hands the same prefix to harvest_bindings.
    TextHolderPtr holder = make_text_holder(locator_field_text(value, site_.site_prefix));
    link_line_edit(edit, holder);
    line->addWidget(edit);
    if (key == "desks_start_locator") {
        line->addSpacing(2);
        line->addWidget(grey_label("A", grey_font, cell));
    } else if (key == "desks_end_locator") {
        line->addSpacing(2);
        view.end_suffix = make_text_holder(end_letter(model_.current() ? model_.section(*model_.current()) : nullptr));
        QLabel* suffix = grey_label(QString(), grey_font, cell);
        suffix->setObjectName("end_locator_suffix");
        link_label(suffix, view.end_suffix);
        line->addWidget(suffix);
    }
    line->addStretch(1);
    layout->addLayout(line);
    layout->addStretch(1);
    view.bindings->set(key, Binding::of_text(FieldKind::Locator, holder));
}

void ConfigUI::add_text_field(QWidget* cell, QVBoxLayout* layout, const std::string& key,
                              const Json& value, SectionView& view) {
    auto* edit = new FieldEdit(25, cell);
    edit->setObjectName(QString::fromStdString(key));
    TextHolderPtr holder = make_text_holder(QString::fromStdString(value_text(value)));
    link_line_edit(edit, holder);
    layout->addWidget(edit, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    // The kind is stored with the holder, so the harvest still knows which kind of value the text
    // stood for.
    view.bindings->set(key, Binding::of_text(kind_for_value(key, value), holder));
}

QWidget* ConfigUI::build_delete_cell(QWidget* panel, const std::string& key) {
    // The folder name cannot be deleted: a placeholder keeps the column.
    if (key == "folder_name") {
        auto* placeholder = new QWidget(panel);
        placeholder->setFixedWidth(char_width(placeholder, 3) + 10);
        return placeholder;
    }
    auto* del = new ColorButton(QString::fromUtf8("\u00d7"), ColorRole::Danger,
                                ColorButton::Variant::Outline, panel);
    // The prefix keeps the button's object name apart from that of the field, which is the bare
    // key.
    del->setObjectName(QString::fromStdString("delete_" + key));
    del->setFont(ui_font("Helvetica", 12, true));
    del->setFixedWidth(char_width(del, 3) + 20);
    del->setToolTip(QStringLiteral("Delete %1").arg(QString::fromStdString(display_name(key))));
    connect(del, &QPushButton::clicked, this, [this, key] { delete_attribute(key); });
    connect(del, &ColorButton::pointerEntered, this, [this, key] { on_del_hover(key, true); });
    connect(del, &ColorButton::pointerLeft, this, [this, key] { on_del_hover(key, false); });
    delete_buttons_.emplace_back(key, del);
    return del;
}

// Writes the switch to the model at once, without waiting for a harvest, and then refreshes the
// section's item in the list.
void ConfigUI::on_toggle(bool on) {
    const auto& shown = model_.current();
    if (!shown || !model_.contains(*shown))
        return;
    model_.set_available(*shown, on);
    update_sidebar_item(*shown);
}

// Marks the attributes tied to the one under the pointer, in both directions but one step deep. If
// A lists B as a dependency, entering either button fills both; what B depends on in turn is not
// marked from A. Leaving sets every button back to outline.
void ConfigUI::on_del_hover(const std::string& key, bool entering) {
    if (!entering) {
        for (auto& [k, button] : delete_buttons_)
            if (button)
                button->setVariant(ColorButton::Variant::Outline);
        return;
    }
    auto shown = [this](const std::string& k) -> ColorButton* {
        for (auto& [bk, button] : delete_buttons_)
            if (bk == k)
                return button;
        return nullptr;
    };
    std::vector<std::string> related{key};
    if (const AttributeInfo* info = find_attribute(key))
        for (const auto& dep : info->dependencies)
            related.push_back(dep);
    for (const auto& [k, button] : delete_buttons_) {
        if (const AttributeInfo* info = find_attribute(k))
            for (const auto& dep : info->dependencies)
                if (dep == key)
                    related.push_back(k);
    }
    for (const auto& k : related)
        if (ColorButton* b = shown(k))
            b->setVariant(ColorButton::Variant::Solid);
}

bool ConfigUI::harvest_view() {
    // A copy, because storing may rename the section and the old key is still needed to close its
    // dialogs.
    const std::optional<std::string> shown = model_.current();
    if (!shown)
        return true;
    auto view_it = views_.find(*shown);
    // With no section or no view there is nothing to write back, which counts as success, so a
    // save can go on.
    if (view_it == views_.end())
        return true;
    SectionView& view = view_it->second;
    const Binding* available = view.bindings->find("room_available");
    Json attrs = harvest_bindings(
        *view.bindings, available && available->flag && available->flag->get(), site_.site_prefix);

    const std::string name = view.name_holder->get().toStdString();
    std::string key_after;
    const RenameOutcome outcome = model_.store(*shown, name, std::move(attrs), &key_after);
    if (outcome == RenameOutcome::Renamed) {
        // The view moves with its section; dialogs opened for the old key close.
        close_add_dialogs(*shown);
        // The view is moved out before its map entry is erased, as the reference points into that
        // entry. A view left under the new key is dropped before this one takes its place, so the
        // widgets on show survive the rename.
        SectionView moved = std::move(view);
        views_.erase(view_it);
        drop_view(key_after);
        views_[key_after] = std::move(moved);
    }
    const std::string refusal = rename_refusal_text(outcome, key_from_name(name));
    if (refusal.empty())
        return true;
    dialogs_.error(this, "Error", QString::fromStdString(refusal));
    return false;
}

// The harvest keeps what was typed in the other fields, which the rebuild would lose. Its result
// is not checked: after a refused rename the error is shown and the attribute is still deleted.
void ConfigUI::delete_attribute(const std::string& key) {
    harvest_view();
    if (!model_.current())
        return;
    // Read after the harvest, since a rename in it changes the current key.
    const std::string section = *model_.current();
    drop_view(section);
    model_.delete_attribute(section, key);
    select_room(section);
}

} // namespace plotwell
