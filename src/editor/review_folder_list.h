#pragma once
// The review view's list of desk and equipment folders (and folders outside
// the plan that hold photos) with the state of each, all of them or only
// those needing attention. The state shows in words, with a mark whose shape
// and colour say whether the folder needs attention; the folder's name
// (below its room's folder) is shortened in its middle so that the state
// always stays in view. No
// type-ahead search: the review view sends typing to its code field. Items
// carry the index of their folder in the view's folder list.

#include <cstddef>
#include <optional>
#include <vector>

#include <QTreeWidget>

#include "script/review_state.h"

namespace plotwell {

class ReviewFolderList : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReviewFolderList(QWidget* parent = nullptr);

    // Rebuilds the items without selection signals. With `attention_only`
    // only the folders needing attention are listed, and `keep` besides
    // them, so the folder in hand never vanishes under the user's hands;
    // `keep` is selected again when it is listed.
    void fill(const std::vector<CheckFolder>& folders, const std::vector<FolderReviewState>& states,
              bool attention_only, std::optional<std::size_t> keep);
    // Shows one folder's state again.
    void refresh(std::size_t index, const FolderReviewState& state);

    static std::optional<std::size_t> index_of(const QTreeWidgetItem* item);
    std::optional<std::size_t> current_index() const;
    QTreeWidgetItem* item_of(std::size_t index) const;
    // Makes the folder's item current (with the signals); false when it is
    // not listed.
    bool select_index(std::size_t index);

    // The state column's text: "Done: 2 read", "To do: No code, 1 finding".
    static QString state_text(const FolderReviewState& state);
    // The folder column's text: the folder's path below its room's folder
    // ("ABC.01.E.41A"); the whole path is its tooltip.
    static std::string shown_name(const CheckFolder& folder);

protected:
    void keyboardSearch(const QString& search) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_state(QTreeWidgetItem* item, const FolderReviewState& state);
    void fit_columns();

    QIcon attention_mark_;
    QIcon done_mark_;
};

} // namespace plotwell
