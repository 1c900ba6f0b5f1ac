/*
 * Keeps one tree item per section of the configuration and finds sections again by the key stored
 * in the item, not by the text on show. Filling and refreshing share one helper, so both draw a
 * row the same way. Lookups walk the items in order. Code that fills the list or moves the
 * selection itself blocks the widget's signals meanwhile, so listeners hear of other selection
 * changes only.
 */
#include "editor/section_list.h"

#include <QHeaderView>

#include "config/readings.h"
#include "config/section_model.h"
#include "widgets/theme.h"

namespace plotwell {

namespace {

constexpr int kKeyRole = Qt::UserRole;

// A null `section` is allowed and shows the cross, the same as an unavailable one. The key goes
// into column 0, where key_of() reads it.
void fill_item(QTreeWidgetItem* item, const std::string& key, const Json* section) {
    item->setData(0, kKeyRole, QString::fromStdString(key));
    const bool on = section && section_available(*section);
    item->setText(0, on ? QString::fromUtf8("\u2705") : QString::fromUtf8("\u274c"));
    item->setTextAlignment(0, Qt::AlignCenter);
    const QString name = QString::fromStdString(display_name(key));
    item->setText(1, name);
    item->setToolTip(1, name);
}

} // namespace

SectionList::SectionList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("section_list");
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    header()->setMinimumSectionSize(30);
    header()->setDefaultSectionSize(30);
    setColumnWidth(0, 30);
    setFont(ui_font("Helvetica", 10));
    setMinimumWidth(120);
}

QTreeWidgetItem* SectionList::item(const std::string& key) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (key_of(topLevelItem(i)) == key)
            return topLevelItem(i);
    return nullptr;
}

std::string SectionList::key_of(const QTreeWidgetItem* item) {
    return item->data(0, kKeyRole).toString().toStdString();
}

// Goes by the selection, not the current item, because clearSelection() leaves the current item
// set.
std::optional<std::string> SectionList::selected_key() const {
    const auto sel = selectedItems();
    if (sel.isEmpty())
        return std::nullopt;
    return key_of(sel.front());
}

void SectionList::fill(const Json& config) {
    const QSignalBlocker block(this);
    // Deletes the old items, so item pointers held from before dangle and the selection is lost.
    clear();
    for (const auto& [key, section] : config.items()) {
        auto* entry = new QTreeWidgetItem();
        fill_item(entry, key, &section);
        addTopLevelItem(entry);
    }
}

void SectionList::refresh(const std::string& key, const Json* section) {
    if (QTreeWidgetItem* entry = item(key))
        fill_item(entry, key, section);
}

bool SectionList::select_quietly(const std::string& key) {
    QTreeWidgetItem* entry = item(key);
    if (!entry)
        return false;
    const QSignalBlocker block(this);
    // Moves the current item too, so keyboard navigation continues from here.
    setCurrentItem(entry);
    clearSelection();
    entry->setSelected(true);
    return true;
}

void SectionList::clear_selection_quietly() {
    const QSignalBlocker block(this);
    clearSelection();
}

} // namespace plotwell
