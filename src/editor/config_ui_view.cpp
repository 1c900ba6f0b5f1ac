// The section view of ConfigUI: building it, its hover highlight, the
// harvest back into the configuration and deleting an attribute.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/locators.h"
#include "config/readings.h"
#include "widgets/color_button.h"
#include "editor/config_ui.h"
#include "widgets/field_links.h"
#include "editor/pod_size_editor.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

namespace plotwell {

namespace {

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
    std::vector<std::string> keys;
    for (const auto& [key, value] : attrs.items())
        if (key != "room_available" && key != "max_pod_desk_size" && key != "pod_counts")
            keys.push_back(key);
    return order_by_weight(std::move(keys));
}

// The locator's text without a leading "{prefix}." (once).
QString locator_field_text(const Json& value, const std::string& prefix) {
    std::string text = value_text(value);
    const std::string lead = prefix + ".";
    if (text.rfind(lead, 0) == 0)
        text.erase(0, lead.size());
    return QString::fromStdString(text);
}

} // namespace

void ConfigUI::select_room(const std::string& room_name) {
    if (const SectionView* shown = current_view())
        shown->hide();
    current_room = room_name;
    del_btns_widgets.clear();
    if (auto it = view_cache.find(room_name); it != view_cache.end()) {
        it->second.destroy();
        view_cache.erase(it);
    }
    Json attrs = Json::object();
    if (auto it = data.find(room_name); it != data.end() && it->is_object())
        attrs = *it;

    SectionView view;
    view.name_var = make_text_var(QString::fromStdString(display_name(room_name)));

    // Header panel: name field and the Room Available toggle.
    auto* header = new QWidget();
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    QLabel* name_label = plain_label("Name:", header);
    name_label->setFont(ui_font("Helvetica", 10));
    auto* name_edit = new QLineEdit(header);
    name_edit->setObjectName("name_field");
    name_edit->setFont(ui_font("Helvetica", 14, true));
    link_line_edit(name_edit, view.name_var);
    auto* available = new ToggleSwitch("Room Available", ColorRole::Success, header);
    available->setObjectName("room_available_toggle");
    const Json* flag = nullptr;
    if (auto it = attrs.find("room_available"); it != attrs.end())
        flag = &*it;
    BoolVarPtr available_var = make_bool_var(flag && flag->is_boolean() && flag->get<bool>());
    link_toggle(available, available_var);
    connect(available, &QAbstractButton::clicked, this, [this](bool on) { on_toggle(on); });
    hl->addWidget(name_label);
    hl->addSpacing(5);
    hl->addWidget(name_edit, 1);
    hl->addSpacing(20);
    hl->addWidget(available);
    view.bindings->set("room_available", Binding::of_flag(available_var));

    // Row panel.
    auto* rows = new QWidget();
    rows->setObjectName("row_panel");
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    view.header = header;
    view.rows = rows;

    int row_idx = 0;
    for (const std::string& key : row_keys(attrs))
        render_attribute_row(rows, grid, row_idx++, key, attrs[key], view);

    header_frame->layout()->addWidget(header);
    auto* panel_layout = static_cast<QVBoxLayout*>(scrollable_frame->layout());
    panel_layout->insertWidget(panel_layout->count() - 1, rows);
    header->show();
    rows->show();

    widgets = view.bindings;
    view_cache[room_name] = std::move(view);
}

void ConfigUI::render_attribute_row(QWidget* parent, QGridLayout* grid, int row_idx,
                                    const std::string& key, const Json& value, SectionView& view) {
    BindingMap& bindings = *view.bindings;

    // Column 0: name and description.
    auto* name_cell = new QWidget(parent);
    auto* nl = new QVBoxLayout(name_cell);
    nl->setContentsMargins(5, 5, 5, 5);
    nl->setSpacing(2);
    QLabel* name = plain_label(QString::fromStdString(display_name(key)), name_cell);
    name->setMinimumWidth(char_width(name, 25));
    nl->addWidget(name);
    if (const AttributeInfo* info = find_attribute(key); info && !info->description.empty()) {
        QLabel* desc = grey_label(QString::fromStdString(info->description),
                                  ui_font("Helvetica", 11), name_cell);
        desc->setWordWrap(true);
        desc->setFixedWidth(250);
        nl->addWidget(desc);
    }
    nl->addStretch(1);
    grid->addWidget(name_cell, row_idx, 0, Qt::AlignTop | Qt::AlignLeft);

    // Column 1: the editing field.
    auto* cell = new QWidget(parent);
    auto* cl = new QVBoxLayout(cell);
    cl->setContentsMargins(5, 5, 5, 5);
    cl->setSpacing(0);
    const BindingKind kind = kind_for_value(key, value);
    if (kind == BindingKind::Bool) {
        auto* toggle = new ToggleSwitch(QString(), ColorRole::Primary, cell);
        toggle->setObjectName(QString::fromStdString(key));
        BoolVarPtr var = make_bool_var(value.get<bool>());
        link_toggle(toggle, var);
        cl->addWidget(toggle, 0, Qt::AlignLeft | Qt::AlignTop);
        if (key == "variable_pod_sizes") {
            auto* panel = new QWidget(cell);
            panel->setObjectName("pod_size_panel");
            cl->addWidget(panel);
            PodSizeEditor::attach(
                {panel, var, view.bindings, view.end_suffix, [this]() -> const Json* {
                     if (!current_room)
                         return nullptr;
                     auto it = data.find(*current_room);
                     return it == data.end() ? nullptr : &*it;
                 }});
        }
        cl->addStretch(1);
        bindings.set(key, Binding::of_flag(var));
    } else if (kind == BindingKind::Locator) {
        auto* line = new QHBoxLayout();
        line->setSpacing(0);
        const QFont grey_font = ui_font("Helvetica", 10, true);
        line->addWidget(grey_label(QString::fromStdString(site_prefix + "."), grey_font, cell));
        auto* edit = new QLineEdit(cell);
        edit->setObjectName(QString::fromStdString(key));
        edit->setFixedWidth(char_width(edit, 20) + 12);
        TextVarPtr var = make_text_var(locator_field_text(value, site_prefix));
        link_line_edit(edit, var);
        line->addWidget(edit);
        if (key == "desks_start_locator") {
            line->addSpacing(2);
            line->addWidget(grey_label("A", grey_font, cell));
        } else if (key == "desks_end_locator") {
            line->addSpacing(2);
            QString letter;
            auto stored = data.find(current_room.value_or(std::string()));
            const Json* size = nullptr;
            if (stored != data.end() && stored->is_object()) {
                if (auto it = stored->find("max_pod_desk_size"); it != stored->end())
                    size = &*it;
            }
            const std::optional<std::int64_t> n =
                size ? read_int(*size) : std::optional<std::int64_t>(8);
            if (n)
                letter = QString::fromStdString(_get_letter(*n));
            view.end_suffix = make_text_var(letter);
            QLabel* suffix = grey_label(QString(), grey_font, cell);
            suffix->setObjectName("end_locator_suffix");
            link_label(suffix, view.end_suffix);
            line->addWidget(suffix);
        }
        line->addStretch(1);
        cl->addLayout(line);
        cl->addStretch(1);
        bindings.set(key, Binding::of_text(BindingKind::Locator, var));
    } else {
        auto* edit = new QLineEdit(cell);
        edit->setObjectName(QString::fromStdString(key));
        edit->setFixedWidth(char_width(edit, 25) + 12);
        TextVarPtr var = make_text_var(QString::fromStdString(value_text(value)));
        link_line_edit(edit, var);
        cl->addWidget(edit, 0, Qt::AlignLeft | Qt::AlignTop);
        cl->addStretch(1);
        bindings.set(key, Binding::of_text(kind, var));
    }
    grid->addWidget(cell, row_idx, 1);

    // Column 2: delete button, or a placeholder for the folder name.
    if (key == "folder_name") {
        auto* placeholder = new QWidget(parent);
        placeholder->setFixedWidth(char_width(placeholder, 3) + 10);
        grid->addWidget(placeholder, row_idx, 2, Qt::AlignTop);
        return;
    }
    auto* del = new ColorButton(QString::fromUtf8("\u00d7"), ColorRole::Danger,
                                ColorButton::Variant::Outline, parent);
    del->setObjectName(QString::fromStdString("delete_" + key));
    del->setFont(ui_font("Helvetica", 12, true));
    del->setFixedWidth(char_width(del, 3) + 20);
    connect(del, &QPushButton::clicked, this, [this, key] { delete_attribute(key); });
    connect(del, &ColorButton::pointerEntered, this, [this, key] { on_del_hover(key, true); });
    connect(del, &ColorButton::pointerLeft, this, [this, key] { on_del_hover(key, false); });
    grid->addWidget(del, row_idx, 2, Qt::AlignTop);
    del_btns_widgets.emplace_back(key, del);
}

void ConfigUI::on_toggle(bool on) {
    if (!current_room)
        return;
    auto it = data.find(*current_room);
    if (it == data.end() || !it->is_object())
        return;
    (*it)["room_available"] = on;
    update_sidebar_item(*current_room);
}

void ConfigUI::on_del_hover(const std::string& key, bool entering) {
    if (!entering) {
        for (auto& [k, button] : del_btns_widgets)
            if (button)
                button->setVariant(ColorButton::Variant::Outline);
        return;
    }
    auto shown = [this](const std::string& k) -> ColorButton* {
        for (auto& [bk, button] : del_btns_widgets)
            if (bk == k)
                return button;
        return nullptr;
    };
    std::vector<std::string> related{key};
    if (const AttributeInfo* info = find_attribute(key))
        for (const auto& dep : info->dependencies)
            related.push_back(dep);
    for (const auto& [k, button] : del_btns_widgets) {
        if (const AttributeInfo* info = find_attribute(k))
            for (const auto& dep : info->dependencies)
                if (dep == key)
                    related.push_back(k);
    }
    for (const auto& k : related)
        if (ColorButton* b = shown(k))
            b->setVariant(ColorButton::Variant::Solid);
}

void ConfigUI::update_data_from_widgets() {
    if (!current_room)
        return;
    auto view_it = view_cache.find(*current_room);
    if (view_it == view_cache.end())
        return;
    SectionView& view = view_it->second;
    const Binding* available = view.bindings->find("room_available");
    Json attrs = harvest_bindings(
        *view.bindings, available && available->flag && available->flag->get(), site_prefix);

    const std::string new_key = key_from_name(view.name_var->get().toStdString());
    if (new_key != *current_room) {
        // Keys stay unique and non-empty: a rename that would break that is
        // refused and the section keeps its key.
        if (new_key.empty()) {
            dialogs_.error(this, "Error", "The section name cannot be empty.");
        } else if (data.contains(new_key)) {
            dialogs_.error(this, "Error",
                           QStringLiteral("A section named '%1' already exists.")
                               .arg(QString::fromStdString(new_key)));
        } else {
            data.erase(*current_room);
            SectionView moved = std::move(view);
            view_cache.erase(view_it);
            if (auto stale = view_cache.find(new_key); stale != view_cache.end()) {
                stale->second.destroy();
                view_cache.erase(stale);
            }
            view_cache[new_key] = std::move(moved);
            current_room = new_key;
        }
    }
    data[*current_room] = std::move(attrs);
}

void ConfigUI::delete_attribute(const std::string& key) {
    update_data_from_widgets();
    if (!current_room)
        return;
    const std::string room = *current_room;
    if (auto it = view_cache.find(room); it != view_cache.end()) {
        it->second.destroy();
        view_cache.erase(it);
    }
    if (auto it = data.find(room); it != data.end() && it->is_object())
        it->erase(key);
    select_room(room);
}

} // namespace plotwell
