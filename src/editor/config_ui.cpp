/*
 * Runs the editor's main window, with the section list on one side and the form of the current
 * section on the other. model_ holds the configuration and the current key, while form_ holds what
 * is typed until harvest_view stores it in the model; a form dropped before that loses its input.
 * A selection in the list reaches on_tree_select through the event loop, which harvests the old
 * form when the key changes and lets select_room build the new one. edited_ and the form's own
 * changed() together decide whether closing asks about saving.
 */
#include "editor/config_ui.h"

#include <set>
#include <stdexcept>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/exit_request.h"
#include "base/version.h"
#include "config/readings.h"
#include "editor/add_attributes_dialog.h"
#include "editor/review_window.h"
#include "editor/section_form.h"
#include "editor/section_list.h"
#include "widgets/color_button.h"
#include "widgets/site_label.h"
#include "widgets/theme.h"

namespace plotwell {

ConfigUI::ConfigUI(const SiteContext& site, Dialogs& dialogs, EditorOptions options,
                   QWidget* parent)
    : QMainWindow(parent), site_(site), dialogs_(dialogs), options_(std::move(options)) {
    apply_light_theme();
    setWindowTitle(QStringLiteral("Configuration Editor v%1").arg(kAppVersion));
    setWindowIcon(QIcon(QStringLiteral(":/icons/plotwell.svg")));
    // The load comes before the widgets because the list is filled from the model, and because a
    // failed load leaves the constructor by an exception.
    load_config();

    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(10, 10, 10, 10);
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName("section_splitter");
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);
    setCentralWidget(central);
    // The two build calls create section_list_, form_area_, blank_ and the footer buttons, which
    // populate_sidebar, select_room and update_footer use without a test, so they have to come
    // first.
    splitter->addWidget(build_sidebar(splitter));
    splitter->addWidget(build_detail_area(splitter));
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 4);
    // 216 to 864 is the same 1 to 4 ratio as the stretch factors, which share out later changes of
    // width.
    splitter->setSizes({216, 864});
    install_shortcuts();

    resize_to_screen(this, QSize(1100, 700));

    populate_sidebar();
    if (!model_.empty()) {
        const std::string first = model_.keys().front();
        // select_tree_item only queues the handler, so select_room is called directly to have the
        // first form in place when the constructor returns. The queued call later finds the same
        // key and builds the form anew.
        if (select_tree_item(first))
            select_room(first);
    }
    update_footer();
    // A negative delay turns the check off, while 0 runs it as soon as the event loop turns. With
    // this as context, the timer does nothing once the window is gone.
    if (options_.update_delay_ms >= 0)
        QTimer::singleShot(options_.update_delay_ms, this, [this] { start_update_check(); });
}

ConfigUI::~ConfigUI() = default;

void ConfigUI::load_config() {
    const LoadResult loaded = model_.load(site_.config_path);
    // A missing file or one that is not JSON is shown to the user and leaves as ExitRequest{1};
    // the remaining load failures leave as a runtime_error that carries the model's text.
    if (loaded.failure == LoadFailure::Absent || loaded.failure == LoadFailure::NotJson) {
        dialogs_.error(nullptr, "Error",
                       QStringLiteral("Could not load config.json: %1")
                           .arg(QString::fromStdString(loaded.error)));
        throw ExitRequest{1};
    }
    if (!loaded)
        throw std::runtime_error(loaded.error);
}

QWidget* ConfigUI::build_sidebar(QWidget* parent) {
    auto* sidebar = new QWidget(parent);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto* title = plain_label("Sections", sidebar);
    title->setFont(ui_font("Helvetica", 12, true));
    side->addSpacing(5);
    side->addWidget(title);
    side->addSpacing(5);

    section_list_ = new SectionList(sidebar);
    side->addWidget(section_list_, 1);
    // Selection changes are handled once the event loop runs again, against
    // the selection current then.
    connect(section_list_, &QTreeWidget::itemSelectionChanged, this, &ConfigUI::on_tree_select,
            Qt::QueuedConnection);

    auto* add = new ColorButton("+ Add Section", ColorRole::Success, ColorButton::Variant::Outline,
                                sidebar);
    add->setObjectName("add_section_button");
    connect(add, &QPushButton::clicked, this, &ConfigUI::add_section);
    side->addSpacing(5);
    side->addWidget(add);
    // The review view of the site: codes typed or scanned by hand, desks
    // without label, codes struck as wrong.
    auto* review =
        new ColorButton("Review Desks", ColorRole::Info, ColorButton::Variant::Outline, sidebar);
    review->setObjectName("review_desks_button");
    review->setToolTip(QStringLiteral("Type or scan the codes no photo reads (Ctrl+D)"));
    connect(review, &QPushButton::clicked, this, [this] { open_review(); });
    side->addSpacing(5);
    side->addWidget(review);
    // Labels to stick on each desk, whose QR code sorts the photos of the
    // Inbox into its folder.
    auto* labels =
        new ColorButton("Location Labels", ColorRole::Info, ColorButton::Variant::Outline, sidebar);
    labels->setObjectName("location_labels_button");
    labels->setToolTip(QStringLiteral("Write location_labels.html into the site folder, to print"));
    connect(labels, &QPushButton::clicked, this, &ConfigUI::write_labels);
    side->addSpacing(5);
    side->addWidget(labels);
    side->addSpacing(10);
    side->addWidget(new SiteLabel(site_.base_dir, site_.site_prefix, sidebar));
    side->addSpacing(5);
    return sidebar;
}

QWidget* ConfigUI::build_detail_area(QWidget* parent) {
    auto* detail_area = new QWidget(parent);
    auto* detail = new QVBoxLayout(detail_area);
    detail->setContentsMargins(15, 15, 15, 15);
    detail->setSpacing(0);
    form_area_ = new QWidget(detail_area);
    form_area_->setObjectName("form_area");
    auto* form_layout = new QVBoxLayout(form_area_);
    form_layout->setContentsMargins(0, 0, 0, 0);
    // While no section is on show, the empty frame of a form holds its place.
    blank_ = SectionForm::empty_frame(form_area_);
    form_layout->addWidget(blank_);
    detail->addWidget(form_area_, 1);
    detail->addLayout(build_footer(detail_area));
    return detail_area;
}

QLayout* ConfigUI::build_footer(QWidget* parent) {
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 10, 0, 10);
    footer->setSpacing(10);
    // The button's click runs action with this window as context, so the connection ends with the
    // window. The type is auto because each lambda passed in has a type of its own.
    auto button = [this, parent](const char* name, const char* text, ColorRole role,
                                 ColorButton::Variant variant, auto action) {
        auto* b = new ColorButton(text, role, variant, parent);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    using V = ColorButton::Variant;
    delete_section_button_ = button("delete_section_button", "Delete Section", ColorRole::Danger,
                                    V::Outline, [this] { delete_current_section(); });
    add_attribute_button_ = button("add_attribute_button", "+ Add Attribute", ColorRole::Success,
                                   V::Outline, [this] { add_attribute_dialog(); });
    ColorButton* run = button("run_script_button", "Save & Run Script", ColorRole::Info, V::Solid,
                              [this] { run_script(); });
    ColorButton* save = button("save_config_button", "Save Config", ColorRole::Primary, V::Solid,
                               [this] { save_config(); });
    run->setToolTip(QStringLiteral("Ctrl+R"));
    save->setToolTip(QStringLiteral("Ctrl+S"));
    footer->addWidget(delete_section_button_);
    footer->addWidget(add_attribute_button_);
    footer->addStretch(1);
    footer->addWidget(run);
    footer->addWidget(save);
    return footer;
}

void ConfigUI::install_shortcuts() {
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, [this] {
        // The shortcut does not go through the Save button, so it tests run_ itself; while run_ is
        // set, Ctrl+S does nothing.
        if (!run_)
            save_config();
    });
    auto* run = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(run, &QShortcut::activated, this, &ConfigUI::run_script);
    auto* review = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(review, &QShortcut::activated, this, [this] { open_review(); });
}

void ConfigUI::update_footer() {
    // Both buttons act on the current section, so this has to be called after each change between
    // a section on show and none.
    const bool on_show = model_.current().has_value();
    delete_section_button_->setEnabled(on_show);
    add_attribute_button_->setEnabled(on_show);
}

bool ConfigUI::select_tree_item(const std::string& key) {
    if (!section_list_->select_quietly(key))
        return false;
    // The handler is queued by hand and reads the selection when it runs, not the key given here.
    // In add_section, populate_sidebar may queue a call for the old key and this function another
    // for the new one; by then the new key is selected, and both calls see it.
    QMetaObject::invokeMethod(this, &ConfigUI::on_tree_select, Qt::QueuedConnection);
    return true;
}

void ConfigUI::populate_sidebar() {
    // The key is read before the refill and selected again afterwards. If the list no longer has
    // it, nothing is selected from here.
    const std::optional<std::string> selected = section_list_->selected_key();
    section_list_->fill(model_.data());
    if (selected)
        select_tree_item(*selected);
}

void ConfigUI::on_tree_select() {
    const std::optional<std::string> selected = section_list_->selected_key();
    if (!selected)
        return;
    const std::string key = *selected;
    // This is a copy because harvest_view can rename the section and so change the model's current
    // key.
    const std::optional<std::string> shown = model_.current();
    const bool showing_in_data = shown && model_.contains(*shown);

    if (!model_.contains(key)) {
        // An item left behind by a rename that the list has not caught up
        // with yet: keep what is on show, bring the list up to date, and never
        // bring the old key back into the configuration.
        if (showing_in_data)
            harvest_view();
        // The selection is cleared before the refill, or populate_sidebar would try to select the
        // old key again.
        section_list_->clear_selection_quietly();
        populate_sidebar();
        // The current key is read afresh, since the harvest above may have renamed the section.
        if (model_.current() && model_.contains(*model_.current()))
            select_tree_item(*model_.current());
        return;
    }
    // Typed values go into the model before select_room replaces the form that holds them.
    if (shown && *shown != key && showing_in_data)
        harvest_view();
    select_room(key);
}

// The form on show is not harvested here; that happens in on_tree_select when it moves to the new
// key.
void ConfigUI::add_section() {
    const std::string key = model_.add_section();
    edited_ = true;
    populate_sidebar();
    select_tree_item(key);
}

void ConfigUI::delete_current_section() {
    if (!model_.current())
        return;
    const std::string key = *model_.current();
    if (!dialogs_.question(
            this, "Delete",
            QStringLiteral("Delete section '%1'?").arg(QString::fromStdString(display_name(key)))))
        return;
    // The order matters: dialogs tied to the section close first, then the form goes without a
    // harvest, so that its fields cannot be stored under a key being deleted. show_nothing then
    // leaves no current section for on_tree_select to harvest.
    close_add_dialogs(key);
    drop_form();
    model_.delete_section(key);
    edited_ = true;
    model_.show_nothing();
    section_list_->clear_selection_quietly();
    populate_sidebar();
    if (section_list_->topLevelItemCount() > 0)
        select_tree_item(SectionList::key_of(section_list_->topLevelItem(0)));
    // This disables the section buttons for now. If another section was selected above, its queued
    // select_room enables them again; with an empty list they stay disabled.
    update_footer();
}

// Builds a new form from what the model stores and discards the old one unread, so a caller that
// wants to keep typed values must run harvest_view first.
void ConfigUI::select_room(const std::string& key) {
    drop_form();
    model_.show(key);
    const Json* stored = model_.section(key);
    auto* form =
        new SectionForm(key, stored ? *stored : Json::object(), site_.site_prefix, form_area_);
    connect(form, &SectionForm::availabilityChanged, this, &ConfigUI::on_toggle);
    connect(form, &SectionForm::deleteRequested, this, &ConfigUI::delete_attribute);
    // An Add-attributes dialog keeps the key it was opened with, so after a rename it would report
    // for a key the section no longer has.
    connect(form, &SectionForm::renamed, this,
            [this](const std::string& from, const std::string&) { close_add_dialogs(from); });
    blank_->hide();
    form_area_->layout()->addWidget(form);
    form->show();
    form_ = form;
    // Sets the starting point for changed(), so that a form just built does not count as edited.
    form->mark_unchanged();
    update_footer();
}

void ConfigUI::mark_saved() {
    // Both places that record edits are cleared together; with only one of them reset,
    // has_unsaved_edits could still answer true after a save.
    edited_ = false;
    if (form_)
        form_->mark_unchanged();
}

bool ConfigUI::has_unsaved_edits() const {
    // edited_ covers changes that have reached the model, changed() those that are still only in
    // the fields.
    return edited_ || (form_ && form_->changed());
}

void ConfigUI::drop_form() {
    // Deleted once control is back in the event loop: a delete button of the
    // form may be the sender of the call that drops it.
    if (SectionForm* form = form_) {
        form->hide();
        // Losing its parent also takes the old form out of the layout, so it shares no space with
        // the next one while it waits for deletion.
        form->setParent(nullptr);
        form->deleteLater();
    }
    // The pointer is cleared at once so that harvest_view does not read a form that is on its way
    // out.
    form_ = nullptr;
    blank_->show();
}

void ConfigUI::on_toggle(bool on) {
    const auto& shown = model_.current();
    if (!shown || !model_.contains(*shown))
        return;
    // The switch goes straight to the model instead of waiting for a harvest, so the section's
    // entry in the list can be refreshed from it right away.
    model_.set_available(*shown, on);
    edited_ = true;
    section_list_->refresh(*shown, model_.section(*shown));
}

// Stores the name and attributes of the form in the model. It returns true when there is nothing
// to store or the name raises no objection, and false once the user has been shown why a rename
// was refused.
bool ConfigUI::harvest_view() {
    const std::optional<std::string> shown = model_.current();
    if (!shown || !form_)
        return true;
    // The edit is noted in edited_ before the form forgets it; otherwise has_unsaved_edits would
    // miss values that are in the model but not yet saved.
    if (form_->changed()) {
        edited_ = true;
        form_->mark_unchanged();
    }
    SectionForm::Harvest harvest = form_->harvest();
    std::string key_after;
    const RenameOutcome outcome =
        model_.store(*shown, harvest.name, std::move(harvest.attributes), &key_after);
    if (outcome == RenameOutcome::Renamed)
        form_->move_to(key_after); // dialogs opened for the old key close
    const std::string refusal = rename_refusal_text(outcome, key_from_name(harvest.name));
    if (refusal.empty())
        return true;
    dialogs_.error(this, "Error", QString::fromStdString(refusal));
    return false;
}

void ConfigUI::delete_attribute(const std::string& key) {
    // The harvest keeps what was typed in the other fields through the rebuild below. It may also
    // rename the section, so the key is read only afterwards.
    harvest_view();
    if (!model_.current())
        return;
    const std::string section = *model_.current();
    model_.delete_attribute(section, key);
    edited_ = true;
    select_room(section);
}

void ConfigUI::add_attribute_dialog() {
    const std::optional<std::string> shown = model_.current();
    if (!shown)
        return;
    // The keys come from the form's bindings and not from the stored section, so the dialog offers
    // what the form does not show.
    const std::vector<std::string> keys = form_ ? form_->bound_keys() : std::vector<std::string>{};
    auto* dialog =
        new AddAttributesDialog(this, *shown, QString::fromStdString(display_name(*shown)),
                                std::set<std::string>(keys.begin(), keys.end()));
    connect(dialog, &AddAttributesDialog::attributesChosen, this, &ConfigUI::add_chosen_attributes);
    // Dialogs delete themselves when closed and leave null pointers behind; these are swept out
    // here so the list does not keep growing.
    std::erase_if(add_dialogs_, [](const QPointer<AddAttributesDialog>& d) { return d.isNull(); });
    add_dialogs_.emplace_back(dialog);
    dialog->show();
}

void ConfigUI::add_chosen_attributes(const std::string& section,
                                     const std::vector<std::string>& keys) {
    std::string key = section;
    if (model_.current() == section) {
        // The section is on show: what was typed goes in first. A rename in
        // that harvest moves the section; the attributes follow it.
        harvest_view();
        key = *model_.current();
    }
    // Nothing is marked as edited or rebuilt when the section is gone or when no attribute was
    // added.
    if (!model_.contains(key) || model_.add_attributes(key, keys) == 0)
        return;
    edited_ = true;
    // For a section that is not on show the model alone changes; its form will be built from the
    // model when it is selected.
    if (model_.current() == key)
        select_room(key);
}

void ConfigUI::close_add_dialogs(const std::string& section) {
    // Closing leaves add_dialogs_ itself unchanged, so the loop can go on. Entries may be null
    // already, hence the test before section() is called.
    for (const QPointer<AddAttributesDialog>& dialog : add_dialogs_)
        if (dialog && dialog->section() == section)
            dialog->close();
}

void ConfigUI::closeEvent(QCloseEvent* event) {
    // While run_ is set the window refuses to close without asking; may_close, which can open a
    // question, is reached only otherwise.
    if (run_ || !may_close()) {
        event->ignore();
        return;
    }
    // The review view is a window of its own: it goes with the editor.
    if (review_)
        review_->close();
    QMainWindow::closeEvent(event);
}

bool ConfigUI::may_close() {
    if (!has_unsaved_edits())
        return true;
    const QString site = QString::fromStdString(site_.base_dir.string());
    switch (dialogs_.save_question(
        this, "Unsaved Changes",
        QStringLiteral("The configuration of %1 has changes that are not saved.\n\n"
                       "Save them before closing?")
            .arg(site))) {
    case Dialogs::SaveChoice::Save:
        // The window closes only if the save reports success, so a failed save keeps the edits on
        // screen.
        return save_config();
    case Dialogs::SaveChoice::Discard:
        return true;
    case Dialogs::SaveChoice::Cancel:
        break;
    }
    return false;
}

} // namespace plotwell
