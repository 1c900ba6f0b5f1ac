/*
 * Lists folders as rows of name, kind and state, and ties each row to its folder by an index kept
 * in the item data. fill() builds the rows from two parallel vectors and refresh() rewrites the
 * state of one row. Both then refit the columns, as does a resize, because no column sizes itself.
 * A filtered list skips folders, so a row number is not a folder index; item_of() and index_of()
 * translate between items and indices.
 */
#include "editor/review_folder_list.h"

#include <algorithm>

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include "widgets/theme.h"

namespace plotwell {

namespace {

// The folder's position in the vectors given to fill(), kept on column 0. It stays right only
// while the caller keeps the order of those vectors.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kFolderColumn = 0;
constexpr int kKindColumn = 1;
constexpr int kStateColumn = 2;

// The mark of a state, told apart by shape as well as by colour: a green
// tick for a folder that is done, a red triangle with "!" for one needing
// attention.
QIcon state_mark(bool attention) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (attention) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(role_color(ColorRole::Danger));
        const QPointF corners[] = {{16, 3}, {30, 28}, {2, 28}};
        painter.drawPolygon(corners, 3);
        painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(16, 11), QPointF(16, 19));
        // With a round cap a single point is painted as a dot as wide as the pen, the foot of the
        // exclamation mark.
        painter.drawPoint(QPointF(16, 24.5));
    } else {
        painter.setPen(
            QPen(role_color(ColorRole::Success), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{5, 17}, {13, 25}, {27, 7}};
        painter.drawPolyline(tick, 3);
    }
    return QIcon(pixmap);
}

} // namespace

ReviewFolderList::ReviewFolderList(QWidget* parent)
    : QTreeWidget(parent), attention_mark_(state_mark(true)), done_mark_(state_mark(false)) {
    setObjectName("review_folders");
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Kind"), QStringLiteral("State")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setTextElideMode(Qt::ElideMiddle);
    // The folder takes what the kind and the state leave: the state is
    // never pushed out of sight, whatever the width.
    header()->setStretchLastSection(false);
    for (const int column : {kFolderColumn, kKindColumn, kStateColumn})
        header()->setSectionResizeMode(column, QHeaderView::Fixed);
    // The folder column has the same floor of 24 pixels in fit_columns(); change both together.
    header()->setMinimumSectionSize(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ReviewFolderList::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    fit_columns();
}

// The kind and the state as wide as their texts, the folder the rest; when
// that leaves the folder less than about ten characters, the state gives
// way (shortened in its middle) before the folder does.
void ReviewFolderList::fit_columns() {
    // The viewport leaves out a vertical scroll bar, so the widths are shared out of what can
    // really be seen.
    const int width = viewport()->width();
    // The header's hint is a floor under the width of the rows, so the title fits even when the
    // list is empty.
    const int kind =
        std::max(sizeHintForColumn(kKindColumn), header()->sectionSizeHint(kKindColumn));
    const int state =
        std::max(sizeHintForColumn(kStateColumn), header()->sectionSizeHint(kStateColumn));
    const int folder_least = fontMetrics().horizontalAdvance(QStringLiteral("ABC.01.E.41A")) + 16;
    // With a kind of 80, a state of 180 and a folder_least of 110, a width of 400 leaves 210, so
    // the state gets its full 180 and the folder 140. A width of 300 leaves 110, so both get 110.
    // A width of 200 leaves 10, so the state stops at 40 and the folder gets 80.
    const int state_given = std::clamp(width - kind - folder_least, 40, state);
    header()->resizeSection(kKindColumn, kind);
    header()->resizeSection(kStateColumn, state_given);
    header()->resizeSection(kFolderColumn, std::max(24, width - kind - state_given));
}

void ReviewFolderList::keyboardSearch(const QString&) {}

// The slash is part of the prefix, so only whole path parts match: room "B1/R2" shortens
// "B1/R2/ABC.01" to "ABC.01" but leaves "B1/R20/ABC.01" as it is. A folder equal to its room, or
// without one, also comes back whole.
std::string ReviewFolderList::shown_name(const CheckFolder& folder) {
    const std::string prefix = folder.room_folder + "/";
    if (!folder.room_folder.empty() && folder.folder.size() > prefix.size() &&
        folder.folder.compare(0, prefix.size(), prefix) == 0)
        return folder.folder.substr(prefix.size());
    return folder.folder;
}

QString ReviewFolderList::state_text(const FolderReviewState& state) {
    return (state.needs_attention() ? QStringLiteral("To do: ") : QStringLiteral("Done: ")) +
           QString::fromStdString(state_summary(state));
}

void ReviewFolderList::fill(const std::vector<CheckFolder>& folders,
                            const std::vector<FolderReviewState>& states, bool attention_only,
                            std::optional<std::size_t> keep) {
    // Keeps clear() and setCurrentItem() from announcing a change of folder during the rebuild.
    // The caller therefore gets no signal for the row selected here.
    const QSignalBlocker quiet(this);
    clear();
    QTreeWidgetItem* kept = nullptr;
    for (std::size_t i = 0; i < folders.size() && i < states.size(); ++i) {
        // An empty keep differs from every i. With folders 1 and 4 of five needing attention and
        // keep at 2, the rows carry the indices 1, 2 and 4.
        if (attention_only && !states[i].needs_attention() && keep != i)
            continue;
        auto* item = new QTreeWidgetItem(this);
        item->setData(0, kIndexRole, static_cast<qulonglong>(i));
        item->setText(0, QString::fromStdString(shown_name(folders[i])));
        item->setToolTip(0, QString::fromStdString(folders[i].folder));
        item->setText(1, QString::fromStdString(folders[i].kind));
        show_state(item, states[i]);
        if (keep == i)
            kept = item;
    }
    if (kept) {
        setCurrentItem(kept);
        scrollToItem(kept);
    }
    fit_columns();
}

// A folder that is not listed is passed over. A row that no longer needs attention stays until the
// next fill(), since only that applies the filter.
void ReviewFolderList::refresh(std::size_t index, const FolderReviewState& state) {
    if (QTreeWidgetItem* item = item_of(index)) {
        show_state(item, state);
        fit_columns();
    }
}

void ReviewFolderList::show_state(QTreeWidgetItem* item, const FolderReviewState& state) {
    const bool attention = state.needs_attention();
    const QString text = state_text(state);
    item->setIcon(kStateColumn, attention ? attention_mark_ : done_mark_);
    item->setText(kStateColumn, text);
    item->setToolTip(kStateColumn, text);
}

// A null item, as when no row is current, gives no index rather than 0, which would name a real
// folder.
std::optional<std::size_t> ReviewFolderList::index_of(const QTreeWidgetItem* item) {
    if (!item)
        return std::nullopt;
    return static_cast<std::size_t>(item->data(0, kIndexRole).toULongLong());
}

std::optional<std::size_t> ReviewFolderList::current_index() const {
    return index_of(currentItem());
}

// Takes one pass over the rows; null means that no row carries this index, for instance because
// the filter left the folder out.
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
