#include "editor/config_ui.h"

#include <stdexcept>

#include <QCloseEvent>
#include <QIcon>
#include <QScreen>
#include <QShortcut>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/exit_request.h"
#include "base/version.h"
#include "config/readings.h"
#include "editor/add_attributes_dialog.h"
#include "widgets/color_button.h"
#include "editor/script_run.h"
#include "widgets/theme.h"
#include "editor/update_ui.h"

namespace plotwell {

namespace {

constexpr int kKeyRole = Qt::UserRole;

QString status_icon(const Json& section) {
    return section_available(section) ? QString::fromUtf8("\u2705") : QString::fromUtf8("\u274c");
}

void fill_item(QTreeWidgetItem* item, const std::string& key, const Json* section) {
    item->setData(0, kKeyRole, QString::fromStdString(key));
    item->setText(0, status_icon(section ? *section : Json()));
    item->setTextAlignment(0, Qt::AlignCenter);
    const QString name = QString::fromStdString(display_name(key));
    item->setText(1, name);
    item->setToolTip(1, name);
}

} // namespace

ConfigUI::ConfigUI(const SiteContext& site, Dialogs& dialogs, EditorOptions options,
                   QWidget* parent)
    : QMainWindow(parent), site_(site), dialogs_(dialogs), options_(std::move(options)) {
    apply_light_theme();
    setWindowTitle(QStringLiteral("Configuration Editor v%1").arg(APP_VERSION));
    setWindowIcon(QIcon(QStringLiteral(":/icons/plotwell.svg")));
    load_config();

    create_layout();
    fit_to_screen();
    populate_sidebar();
    if (!model_.empty()) {
        const std::string first = model_.keys().front();
        if (tree_item(first)) {
            select_tree_item(first);
            select_room(first);
        }
    }
    update_footer();
    if (options_.update_delay_ms >= 0)
        QTimer::singleShot(options_.update_delay_ms, this, [this] { start_update_check(); });
}

ConfigUI::~ConfigUI() = default;

void ConfigUI::load_config() {
    const LoadResult loaded = model_.load(site_.config_path);
    if (loaded.failure == LoadFailure::Absent || loaded.failure == LoadFailure::NotJson) {
        dialogs_.error(nullptr, "Error",
                       QStringLiteral("Could not load config.json: %1")
                           .arg(QString::fromStdString(loaded.error)));
        throw ExitRequest{1};
    }
    if (!loaded)
        throw std::runtime_error(loaded.error);
}

void ConfigUI::fit_to_screen() {
    // 1100 by 700 where the screen has room; never more than 90% of it.
    QSize size(1100, 700);
    if (const QScreen* screen = this->screen()) {
        const QSize room = screen->availableGeometry().size() * 0.9;
        size = size.boundedTo(room);
    }
    resize(size);
}

void ConfigUI::create_layout() {
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(10, 10, 10, 10);
    splitter_ = new QSplitter(Qt::Horizontal, central);
    splitter_->setObjectName("section_splitter");
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_);
    setCentralWidget(central);

    splitter_->addWidget(build_sidebar(splitter_));
    splitter_->addWidget(build_detail_area(splitter_));
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 4);
    splitter_->setSizes({216, 864});
    install_shortcuts();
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

    section_list_ = new QTreeWidget(sidebar);
    section_list_->setObjectName("section_list");
    section_list_->setColumnCount(2);
    section_list_->setHeaderHidden(true);
    section_list_->setRootIsDecorated(false);
    section_list_->setIndentation(0);
    section_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    section_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    section_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    section_list_->setTextElideMode(Qt::ElideRight);
    section_list_->setUniformRowHeights(true);
    section_list_->header()->setStretchLastSection(false);
    section_list_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    section_list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    section_list_->header()->setMinimumSectionSize(30);
    section_list_->header()->setDefaultSectionSize(30);
    section_list_->setColumnWidth(0, 30);
    section_list_->setFont(ui_font("Helvetica", 10));
    section_list_->setMinimumWidth(120);
    side->addWidget(section_list_, 1);
    // Selection changes are handled once the event loop runs again, against
    // the selection current then.
    connect(section_list_, &QTreeWidget::itemSelectionChanged, this, &ConfigUI::on_tree_select,
            Qt::QueuedConnection);

    add_section_button_ = new ColorButton("+ Add Section", ColorRole::Success,
                                          ColorButton::Variant::Outline, sidebar);
    add_section_button_->setObjectName("add_section_button");
    connect(add_section_button_, &QPushButton::clicked, this, [this] { add_section(); });
    side->addSpacing(5);
    side->addWidget(add_section_button_);
    side->addSpacing(5);
    return sidebar;
}

QWidget* ConfigUI::build_detail_area(QWidget* parent) {
    auto* detail_area = new QWidget(parent);
    auto* detail = new QVBoxLayout(detail_area);
    detail->setContentsMargins(15, 15, 15, 15);
    detail->setSpacing(0);

    header_area_ = new QWidget(detail_area);
    header_area_->setObjectName("header_area");
    auto* header_layout = new QVBoxLayout(header_area_);
    header_layout->setContentsMargins(0, 0, 0, 0);
    detail->addWidget(header_area_);
    detail->addSpacing(20);

    attribute_scroll_ = new QScrollArea(detail_area);
    attribute_scroll_->setFrameShape(QFrame::NoFrame);
    attribute_scroll_->setFocusPolicy(Qt::NoFocus);
    attribute_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    attribute_scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The panel follows the visible width and scrolls vertically only.
    attribute_scroll_->setWidgetResizable(true);
    attribute_panel_ = new QWidget();
    attribute_panel_->setObjectName("attribute_panel");
    auto* panel_layout = new QVBoxLayout(attribute_panel_);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    panel_layout->setSpacing(0);
    panel_layout->addStretch(1);
    attribute_scroll_->setWidget(attribute_panel_);
    detail->addWidget(attribute_scroll_, 1);
    detail->addLayout(build_footer(detail_area));
    return detail_area;
}

QLayout* ConfigUI::build_footer(QWidget* parent) {
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 10, 0, 10);
    footer->setSpacing(10);
    auto button = [parent](const char* name, const char* text, ColorRole role,
                           ColorButton::Variant variant) {
        auto* b = new ColorButton(text, role, variant, parent);
        b->setObjectName(name);
        return b;
    };
    delete_section_button_ = button("delete_section_button", "Delete Section", ColorRole::Danger,
                                    ColorButton::Variant::Outline);
    add_attribute_button_ = button("add_attribute_button", "+ Add Attribute", ColorRole::Success,
                                   ColorButton::Variant::Outline);
    run_script_button_ = button("run_script_button", "Save & Run Script", ColorRole::Info,
                                ColorButton::Variant::Solid);
    save_config_button_ = button("save_config_button", "Save Config", ColorRole::Primary,
                                 ColorButton::Variant::Solid);
    run_script_button_->setToolTip(QStringLiteral("Ctrl+R"));
    save_config_button_->setToolTip(QStringLiteral("Ctrl+S"));
    connect(delete_section_button_, &QPushButton::clicked, this,
            [this] { delete_current_section(); });
    connect(add_attribute_button_, &QPushButton::clicked, this,
            [this] { add_attribute_dialog(); });
    connect(run_script_button_, &QPushButton::clicked, this, [this] { run_script(); });
    connect(save_config_button_, &QPushButton::clicked, this, [this] { save_config(); });
    footer->addWidget(delete_section_button_);
    footer->addWidget(add_attribute_button_);
    footer->addStretch(1);
    footer->addWidget(run_script_button_);
    footer->addWidget(save_config_button_);
    return footer;
}

void ConfigUI::install_shortcuts() {
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, [this] {
        if (!run_)
            save_config();
    });
    auto* run = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(run, &QShortcut::activated, this, [this] { run_script(); });
}

void ConfigUI::update_footer() {
    const bool on_show = model_.current().has_value();
    delete_section_button_->setEnabled(on_show);
    add_attribute_button_->setEnabled(on_show);
}

QTreeWidgetItem* ConfigUI::tree_item(const std::string& key) const {
    const QString id = QString::fromStdString(key);
    for (int i = 0; i < section_list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = section_list_->topLevelItem(i);
        if (item->data(0, kKeyRole).toString() == id)
            return item;
    }
    return nullptr;
}

void ConfigUI::post_selection_event() {
    QMetaObject::invokeMethod(this, &ConfigUI::on_tree_select, Qt::QueuedConnection);
}

bool ConfigUI::select_tree_item(const std::string& key) {
    QTreeWidgetItem* item = tree_item(key);
    if (!item)
        return false;
    {
        const QSignalBlocker block(section_list_);
        section_list_->setCurrentItem(item);
        section_list_->clearSelection();
        item->setSelected(true);
    }
    post_selection_event();
    return true;
}

void ConfigUI::populate_sidebar() {
    std::optional<std::string> selected;
    const auto sel = section_list_->selectedItems();
    if (!sel.isEmpty())
        selected = sel.front()->data(0, kKeyRole).toString().toStdString();

    {
        const QSignalBlocker block(section_list_);
        section_list_->clear();
        for (const auto& [key, section] : model_.data().items()) {
            auto* item = new QTreeWidgetItem();
            fill_item(item, key, &section);
            section_list_->addTopLevelItem(item);
        }
    }
    if (selected && tree_item(*selected))
        select_tree_item(*selected);
}

void ConfigUI::update_sidebar_item(const std::string& key) {
    if (QTreeWidgetItem* item = tree_item(key))
        fill_item(item, key, model_.section(key));
}

void ConfigUI::on_tree_select() {
    const auto sel = section_list_->selectedItems();
    if (sel.isEmpty())
        return;
    const std::string key = sel.front()->data(0, kKeyRole).toString().toStdString();
    const std::optional<std::string> shown = model_.current();
    const bool showing_in_data = shown && model_.contains(*shown);

    if (!model_.contains(key)) {
        // An item left behind by a rename that the list has not caught up
        // with yet: keep what is on show, bring the list up to date, and never
        // bring the old key back into the configuration.
        if (showing_in_data)
            harvest_view();
        {
            const QSignalBlocker block(section_list_);
            section_list_->clearSelection();
        }
        populate_sidebar();
        if (model_.current() && model_.contains(*model_.current()))
            select_tree_item(*model_.current());
        return;
    }
    if (shown && *shown != key && showing_in_data)
        harvest_view();
    select_room(key);
}

void ConfigUI::add_section() {
    const std::string key = model_.add_section();
    populate_sidebar();
    select_tree_item(key);
}

void ConfigUI::delete_current_section() {
    if (!model_.current())
        return;
    const std::string key = *model_.current();
    if (!dialogs_.question(this, "Delete",
                           QStringLiteral("Delete section '%1'?")
                               .arg(QString::fromStdString(display_name(key)))))
        return;
    close_add_dialogs(key);
    drop_view(key);
    model_.delete_section(key);
    model_.show_nothing();
    delete_buttons_.clear();
    {
        const QSignalBlocker block(section_list_);
        section_list_->clearSelection();
    }
    populate_sidebar();
    if (section_list_->topLevelItemCount() > 0) {
        select_tree_item(
            section_list_->topLevelItem(0)->data(0, kKeyRole).toString().toStdString());
    } else {
        clear_detail_area();
    }
    update_footer();
}

void ConfigUI::drop_view(const std::string& key) {
    if (auto it = views_.find(key); it != views_.end()) {
        it->second.destroy();
        views_.erase(it);
    }
}

void ConfigUI::clear_detail_area() {
    for (auto& [key, view] : views_)
        view.destroy();
    views_.clear();
    for (QWidget* area : {header_area_, attribute_panel_}) {
        for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
    }
}

const SectionView* ConfigUI::current_view() const {
    if (!model_.current())
        return nullptr;
    auto it = views_.find(*model_.current());
    return it == views_.end() ? nullptr : &it->second;
}

void ConfigUI::closeEvent(QCloseEvent* event) {
    if (run_) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ConfigUI::start_update_check() {
    plotwell::start_update_check(this, options_.update, options_.out,
                                 [this](const std::string& version, const std::string& notes) {
                                     on_update_found(version, notes);
                                 });
}

} // namespace plotwell
