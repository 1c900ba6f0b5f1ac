/*
 * Shows a ChoiceState as a column of switches, or a short notice when there is nothing left to
 * offer. A click runs toggle_attr, which copies the switch's position into state_, lets the free
 * function of the same name work out dependencies and conflicts, and then has show_states write
 * the outcome back to the switches. commit_add emits the checked keys together with the section
 * key given at construction. The configuration itself is not touched here; that is left to the
 * receiver of the signal.
 */
#include "editor/add_attributes_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "config/catalogue.h"
#include "config/readings.h"
#include "widgets/color_button.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

namespace plotwell {

AddAttributesDialog::AddAttributesDialog(QWidget* parent, std::string section,
                                         const QString& section_name,
                                         const std::set<std::string>& current_keys)
    : QDialog(parent), section_(std::move(section)), state_(initial_choice(current_keys)) {
    setWindowTitle(QStringLiteral("Add Attributes: %1").arg(section_name));
    setModal(false);
    // The dialog deletes itself after close(), so it must be created with new, and whoever keeps
    // it needs a pointer that turns null, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    if (state_.offered.empty())
        build_empty_notice();
    else
        build_list();
    fit_to_screen();
}

void AddAttributesDialog::fit_to_screen() {
    // 500 by 600 where the screen has room; the list scrolls otherwise.
    resize_to_screen(this, QSize(500, 600), parentWidget());
}

void AddAttributesDialog::build_empty_notice() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 20, 10, 10);
    QLabel* line = plain_label("All known attributes already added.", this);
    line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);
    layout->addSpacing(20);
    auto* close = new ColorButton("Close", ColorRole::Secondary, ColorButton::Variant::Solid, this);
    close->setObjectName("close_button");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void AddAttributesDialog::build_list() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    QLabel* title = plain_label("Select attributes to add:", this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(5);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // Without sideways scrolling a row has to fit the visible width, which is why the descriptions
    // wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(5, 0, 5, 0);
    rows->setSpacing(0);
    for (const std::string& key : state_.offered) {
        auto* row = new QWidget(list);
        auto* rl = new QVBoxLayout(row);
        rl->setContentsMargins(0, 4, 0, 4);
        rl->setSpacing(2);
        auto* box =
            new ToggleSwitch(QString::fromStdString(display_name(key)), ColorRole::Primary, row);
        box->setObjectName(QString::fromStdString(key));
        // clicked comes from a click and not from setChecked, so show_states can write to the
        // switches without ending up here again. The lambda holds its own copy of the key.
        connect(box, &QAbstractButton::clicked, this, [this, key] { toggle_attr(key); });
        rl->addWidget(box, 0, Qt::AlignLeft);
        if (const AttributeInfo* info = find_attribute(key); info && !info->description.empty()) {
            QLabel* desc = plain_label(QString::fromStdString(info->description), row);
            desc->setFont(ui_font("Helvetica", 9));
            QPalette pal = desc->palette();
            pal.setColor(QPalette::WindowText, grey_text_color());
            desc->setPalette(pal);
            desc->setWordWrap(true);
            desc->setContentsMargins(25, 0, 0, 0);
            // The left margin lies inside the label's width, so 25 is added to leave 450 for the
            // text.
            desc->setMaximumWidth(450 + 25);
            rl->addWidget(desc);
        }
        rows->addWidget(row);
        // show_states looks up each offered key here and uses the pointer at once, so the map must
        // be complete before the first call to it. The switches belong to their rows, not to the
        // map.
        checkboxes_[key] = box;
    }
    rows->addStretch(1);
    // The scroll area takes ownership of the list, which was created without a parent.
    scroll->setWidget(list);
    auto* scroll_row = new QHBoxLayout();
    scroll_row->setContentsMargins(10, 0, 10, 0);
    scroll_row->addWidget(scroll);
    layout->addLayout(scroll_row, 1);
    layout->addSpacing(5);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(10, 10, 10, 10);
    bar->addStretch(1);
    auto* cancel =
        new ColorButton("Cancel", ColorRole::Secondary, ColorButton::Variant::Solid, this);
    cancel->setObjectName("cancel_button");
    // An auto-default button takes over the Enter key while it has the focus; Cancel gives that
    // up.
    cancel->setAutoDefault(false);
    auto* add =
        new ColorButton("Add Selected", ColorRole::Success, ColorButton::Variant::Solid, this);
    add->setObjectName("add_selected_button");
    // Enter presses "Add Selected", wherever the focus is in the list.
    add->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(add, &QPushButton::clicked, this, [this] { commit_add(); });
    bar->addWidget(cancel);
    bar->addSpacing(5);
    bar->addWidget(add);
    bar->addSpacing(5);
    layout->addLayout(bar);

    // initial_choice has already computed these states; this call is what brings them to the
    // switches, which start out enabled.
    update_disabled_states();
}

ToggleSwitch* AddAttributesDialog::checkbox(const std::string& key) const {
    auto it = checkboxes_.find(key);
    return it == checkboxes_.end() ? nullptr : it->second;
}

void AddAttributesDialog::show_states() {
    for (std::size_t i = 0; i < state_.offered.size(); ++i) {
        ToggleSwitch* box = checkbox(state_.offered[i]);
        box->setChecked(state_.checked[i]);
        box->setEnabled(!state_.disabled[i]);
    }
}

void AddAttributesDialog::update_disabled_states() {
    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no argument.
    plotwell::update_disabled_states(state_);
    show_states();
}

void AddAttributesDialog::toggle_attr(const std::string& key) {
    const std::size_t i = state_.index_of(key);
    // This also covers the dialog that shows only the notice: with nothing offered, index_of gives
    // 0, which equals the size.
    if (i == state_.offered.size())
        return;
    // The switch has already flipped when clicked arrives, so its position is copied and not
    // inverted.
    state_.checked[i] = checkbox(key)->isChecked();
    plotwell::toggle_attr(state_, key);
    // One click can change several switches, the clicked one included when a conflict unchecks it
    // again, so the whole list is written back.
    show_states();
}

void AddAttributesDialog::commit_add() {
    const std::vector<std::string> keys = state_.checked_keys();
    // With nothing checked the button acts like Cancel. A receiver may close this dialog while the
    // signal runs, as the editor does after a rename; the object is still alive for the close()
    // below because Qt defers the deletion.
    if (!keys.empty())
        emit attributesChosen(section_, keys);
    close();
}

} // namespace plotwell
