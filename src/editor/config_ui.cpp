#include "editor/config_ui.h"

#include <stdexcept>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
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
    const Json* flag = nullptr;
    if (section.is_object()) {
        auto it = section.find("room_available");
        if (it != section.end())
            flag = &*it;
    }
    return read_flag(flag) ? QString::fromUtf8("\u2705") : QString::fromUtf8("\u274c");
}

void fill_item(QTreeWidgetItem* item, const std::string& key, const Json* section) {
    item->setData(0, kKeyRole, QString::fromStdString(key));
    item->setText(0, status_icon(section ? *section : Json()));
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setText(1, QString::fromStdString(display_name(key)));
}

} // namespace

ConfigUI::ConfigUI(const SiteContext& site, Dialogs& dialogs, EditorOptions options,
                   QWidget* parent)
    : QMainWindow(parent), attr_metadata(DEFAULT_ATTRIBUTES), dialogs_(dialogs),
      options_(std::move(options)) {
    apply_light_theme();
    setWindowTitle(QStringLiteral("Configuration Editor v%1").arg(APP_VERSION));
    resize(1100, 700);

    base_dir = site.base_dir;
    config_path = site.config_path;
    site_prefix = site.site_prefix;
    current_room.reset();
    data = load_config();

    create_layout();
    populate_sidebar();
    if (!data.empty()) {
        const std::string first = data.begin().key();
        if (tree_item(first)) {
            select_tree_item(first);
            select_room(first);
        }
    }
    if (options_.update_delay_ms >= 0)
        QTimer::singleShot(options_.update_delay_ms, this, [this] { start_update_check(); });
}

ConfigUI::~ConfigUI() = default;

Json ConfigUI::load_config() {
    ConfigRead read = read_config(config_path);
    if (read.failure == ReadFailure::Absent || read.failure == ReadFailure::NotJson) {
        dialogs_.error(nullptr, "Error",
                       QStringLiteral("Could not load config.json: %1")
                           .arg(QString::fromStdString(read.error)));
        throw ExitRequest{1};
    }
    if (!read)
        throw std::runtime_error("Could not read " + config_path.string() + ": " + read.error);
    Json doc = std::move(*read.doc);
    if (!doc.is_object())
        throw std::runtime_error(config_path.string() + " does not hold an object of sections");
    for (const auto& [key, section] : doc.items())
        if (!section.is_object())
            throw std::runtime_error("Section '" + key + "' in " + config_path.string() +
                                     " is not an object");
    return doc;
}

void ConfigUI::create_layout() {
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(10, 10, 10, 10);
    paned = new QSplitter(Qt::Horizontal, central);
    paned->setChildrenCollapsible(false);
    outer->addWidget(paned);
    setCentralWidget(central);

    // Sidebar.
    auto* sidebar = new QWidget(paned);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto* title = plain_label("Sections", sidebar);
    title->setFont(ui_font("Helvetica", 12, true));
    side->addSpacing(5);
    side->addWidget(title);
    side->addSpacing(5);

    tree = new QTreeWidget(sidebar);
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setUniformRowHeights(true);
    tree->header()->setStretchLastSection(true);
    tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    tree->header()->setMinimumSectionSize(30);
    tree->setColumnWidth(0, 30);
    tree->setFont(ui_font("Helvetica", 10));
    side->addWidget(tree, 1);
    // Selection changes are handled once the event loop runs again, against
    // the selection current then.
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &ConfigUI::on_tree_select,
            Qt::QueuedConnection);

    add_section_button = new ColorButton("+ Add Section", ColorRole::Success,
                                         ColorButton::Variant::Outline, sidebar);
    connect(add_section_button, &QPushButton::clicked, this, [this] { add_section(); });
    side->addSpacing(5);
    side->addWidget(add_section_button);
    side->addSpacing(5);

    // Detail area.
    detail_frame = new QWidget(paned);
    auto* detail = new QVBoxLayout(detail_frame);
    detail->setContentsMargins(15, 15, 15, 15);
    detail->setSpacing(0);

    header_frame = new QWidget(detail_frame);
    auto* header_layout = new QVBoxLayout(header_frame);
    header_layout->setContentsMargins(0, 0, 0, 0);
    detail->addWidget(header_frame);
    detail->addSpacing(20);

    attrs_container = new QWidget(detail_frame);
    auto* attrs = new QVBoxLayout(attrs_container);
    attrs->setContentsMargins(0, 0, 0, 0);
    canvas = new QScrollArea(attrs_container);
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setFocusPolicy(Qt::NoFocus);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The panel follows the visible width and scrolls vertically only.
    canvas->setWidgetResizable(true);
    scrollable_frame = new QWidget();
    auto* panel_layout = new QVBoxLayout(scrollable_frame);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    panel_layout->setSpacing(0);
    panel_layout->addStretch(1);
    canvas->setWidget(scrollable_frame);
    scrollbar = canvas->verticalScrollBar();
    attrs->addWidget(canvas);
    detail->addWidget(attrs_container, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 10, 0, 10);
    footer->setSpacing(10);
    delete_section_button = new ColorButton("Delete Section", ColorRole::Danger,
                                            ColorButton::Variant::Outline, detail_frame);
    add_attribute_button = new ColorButton("+ Add Attribute", ColorRole::Success,
                                           ColorButton::Variant::Outline, detail_frame);
    run_script_button = new ColorButton("Save & Run Script", ColorRole::Info,
                                        ColorButton::Variant::Solid, detail_frame);
    save_config_button = new ColorButton("Save Config", ColorRole::Primary,
                                         ColorButton::Variant::Solid, detail_frame);
    connect(delete_section_button, &QPushButton::clicked, this,
            [this] { delete_current_section(); });
    connect(add_attribute_button, &QPushButton::clicked, this, [this] { add_attribute_dialog(); });
    connect(run_script_button, &QPushButton::clicked, this, [this] { run_script(); });
    connect(save_config_button, &QPushButton::clicked, this, [this] { save_config(); });
    footer->addWidget(delete_section_button);
    footer->addWidget(add_attribute_button);
    footer->addStretch(1);
    footer->addWidget(run_script_button);
    footer->addWidget(save_config_button);
    detail->addLayout(footer);

    paned->addWidget(sidebar);
    paned->addWidget(detail_frame);
    paned->setStretchFactor(0, 1);
    paned->setStretchFactor(1, 4);
    paned->setSizes({216, 864});
}

QTreeWidgetItem* ConfigUI::tree_item(const std::string& key) const {
    const QString id = QString::fromStdString(key);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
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
        const QSignalBlocker block(tree);
        tree->setCurrentItem(item);
        tree->clearSelection();
        item->setSelected(true);
    }
    post_selection_event();
    return true;
}

void ConfigUI::populate_sidebar() {
    std::optional<std::string> selected;
    const auto sel = tree->selectedItems();
    if (!sel.isEmpty())
        selected = sel.front()->data(0, kKeyRole).toString().toStdString();

    {
        const QSignalBlocker block(tree);
        tree->clear();
        for (const auto& [key, section] : data.items()) {
            auto* item = new QTreeWidgetItem();
            fill_item(item, key, &section);
            tree->addTopLevelItem(item);
        }
    }
    if (selected && tree_item(*selected))
        select_tree_item(*selected);
}

void ConfigUI::update_sidebar_item(const std::string& room_name) {
    QTreeWidgetItem* item = tree_item(room_name);
    if (!item)
        return;
    auto it = data.find(room_name);
    fill_item(item, room_name, it != data.end() ? &*it : nullptr);
}

void ConfigUI::on_tree_select() {
    const auto sel = tree->selectedItems();
    if (sel.isEmpty())
        return;
    const std::string key = sel.front()->data(0, kKeyRole).toString().toStdString();
    const bool showing_in_data = current_room && data.contains(*current_room);

    if (!data.contains(key)) {
        // An item left behind by a rename that the list has not caught up
        // with yet: keep what is on show, bring the list up to date, and never
        // bring the old key back into the configuration.
        if (showing_in_data)
            update_data_from_widgets();
        {
            const QSignalBlocker block(tree);
            tree->clearSelection();
        }
        populate_sidebar();
        if (current_room && data.contains(*current_room))
            select_tree_item(*current_room);
        return;
    }
    if (current_room && *current_room != key && showing_in_data)
        update_data_from_widgets();
    select_room(key);
}

void ConfigUI::add_section() {
    std::string key = "new_section";
    for (int i = 1; data.contains(key); ++i)
        key = "new_section_" + std::to_string(i);
    Json section = Json::object();
    section["room_available"] = false;
    section["folder_name"] = "New Section";
    data[key] = std::move(section);
    populate_sidebar();
    select_tree_item(key);
}

void ConfigUI::delete_current_section() {
    if (!current_room)
        return;
    const std::string key = *current_room;
    if (!dialogs_.question(this, "Delete",
                           QStringLiteral("Delete section '%1'?").arg(QString::fromStdString(key))))
        return;
    if (auto it = view_cache.find(key); it != view_cache.end()) {
        it->second.destroy();
        view_cache.erase(it);
    }
    data.erase(key);
    current_room.reset();
    widgets = std::make_shared<BindingMap>();
    del_btns_widgets.clear();
    {
        const QSignalBlocker block(tree);
        tree->clearSelection();
    }
    populate_sidebar();
    if (tree->topLevelItemCount() > 0) {
        select_tree_item(tree->topLevelItem(0)->data(0, kKeyRole).toString().toStdString());
    } else {
        clear_detail_area();
    }
}

void ConfigUI::clear_detail_area() {
    for (auto& [key, view] : view_cache)
        view.destroy();
    view_cache.clear();
    for (QWidget* area : {header_frame, scrollable_frame}) {
        for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
    }
}

const SectionView* ConfigUI::current_view() const {
    if (!current_room)
        return nullptr;
    auto it = view_cache.find(*current_room);
    return it == view_cache.end() ? nullptr : &it->second;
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
