#include "editor/review_folder_list.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include "widgets/theme.h"

namespace plotwell {

namespace {

constexpr int kIndexRole = Qt::UserRole;

// A round mark in the colour of a role: green for a documented folder,
// red for one needing attention.
QIcon state_mark(ColorRole role) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(role_color(role));
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    return QIcon(pixmap);
}

} // namespace

ReviewFolderList::ReviewFolderList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("review_folders");
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Kind"), QStringLiteral("State")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

void ReviewFolderList::fill(const std::vector<CheckFolder>& folders,
                            const std::vector<FolderReviewState>& states, bool attention_only,
                            std::optional<std::size_t> keep) {
    const QSignalBlocker quiet(this);
    clear();
    QTreeWidgetItem* kept = nullptr;
    for (std::size_t i = 0; i < folders.size() && i < states.size(); ++i) {
        if (attention_only && !states[i].needs_attention() && keep != i)
            continue;
        auto* item = new QTreeWidgetItem(this);
        item->setData(0, kIndexRole, static_cast<qulonglong>(i));
        item->setText(0, QString::fromStdString(folders[i].folder));
        item->setToolTip(0, QString::fromStdString(folders[i].folder));
        item->setText(1, QString::fromStdString(folders[i].kind));
        show_state(item, states[i]);
        if (keep == i)
            kept = item;
    }
    // Wide enough for the folder names once; the user's width stays after.
    if (!sized_ && topLevelItemCount() > 0) {
        resizeColumnToContents(0);
        sized_ = true;
    }
    if (kept) {
        setCurrentItem(kept);
        scrollToItem(kept);
    }
}

void ReviewFolderList::refresh(std::size_t index, const FolderReviewState& state) {
    if (QTreeWidgetItem* item = item_of(index))
        show_state(item, state);
}

void ReviewFolderList::show_state(QTreeWidgetItem* item, const FolderReviewState& state) {
    const bool attention = state.needs_attention();
    item->setIcon(0, state_mark(attention ? ColorRole::Danger : ColorRole::Success));
    const QString summary = QString::fromStdString(state_summary(state));
    item->setText(2, summary);
    item->setToolTip(2, summary);
}

std::optional<std::size_t> ReviewFolderList::index_of(const QTreeWidgetItem* item) {
    if (!item)
        return std::nullopt;
    return static_cast<std::size_t>(item->data(0, kIndexRole).toULongLong());
}

std::optional<std::size_t> ReviewFolderList::current_index() const {
    return index_of(currentItem());
}

QTreeWidgetItem* ReviewFolderList::item_of(std::size_t index) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (index_of(topLevelItem(i)) == index)
            return topLevelItem(i);
    return nullptr;
}

bool ReviewFolderList::select_index(std::size_t index) {
    QTreeWidgetItem* item = item_of(index);
    if (!item)
        return false;
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

} // namespace plotwell
