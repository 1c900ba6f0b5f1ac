#pragma once
// The codes of the folder in hand and what the technician does with them:
// read codes, typed ones tagged "typed" and struck ones struck through; a
// code field that takes typing or a USB scanner (Enter adds and keeps the
// focus there); strike, restore and remove buttons; the no-label mark with
// its reason (Ctrl+L goes to the reason field; its Enter or the button marks
// the folder, nothing else saves a reason). The panel only asks; the review
// view makes the edit and gives the focus back to the code field.

#include <QString>
#include <QWidget>

#include "script/review_state.h"

class QLabel;
class QTimer;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace plotwell {

class ColorButton;

class ReviewCodePanel : public QWidget {
    Q_OBJECT
public:
    // What a row of the code list holds.
    enum class Row { Read, Typed, Struck };

    explicit ReviewCodePanel(QWidget* parent = nullptr);

    // Shows the folder's codes and no-label mark; nullptr shows nothing.
    void show_state(const FolderReviewState* state);
    // Off: every edit is refused (the review file could not be read, or no
    // folder is in hand); the codes stay readable.
    void set_editable(bool editable);
    bool editable() const { return editable_; }

    QLineEdit* code_field() const { return code_field_; }
    QLineEdit* reason_field() const { return reason_field_; }
    // Drops a reason typed but not confirmed (another folder is in hand).
    void clear_reason();
    // Ctrl+L: the reason field, its text selected; false when no edit is
    // allowed.
    bool go_to_reason();
    // Lights the code field up for a moment: a code was accepted.
    void flash_code_field();
    bool flashing() const;
    // The text of the selected row and what it holds; empty when none.
    QString selected_text() const;

signals:
    void addRequested(const QString& code);
    void strikeRequested(const QString& text);
    void restoreRequested(const QString& text);
    void removeTypedRequested(const QString& text);
    void noLabelRequested(const QString& reason);
    void clearNoLabelRequested();

private:
    void add_from_field();
    void mark_no_label();
    void update_buttons();
    QTreeWidgetItem* add_row(Row row, const QString& text);

    QTreeWidget* codes_ = nullptr;
    QLineEdit* code_field_ = nullptr;
    QLineEdit* reason_field_ = nullptr;
    QLabel* no_label_text_ = nullptr;
    ColorButton* add_button_ = nullptr;
    ColorButton* strike_button_ = nullptr;
    ColorButton* restore_button_ = nullptr;
    ColorButton* remove_button_ = nullptr;
    ColorButton* no_label_button_ = nullptr;
    ColorButton* clear_no_label_button_ = nullptr;
    QTimer* flash_ = nullptr;
    bool editable_ = false;
    bool has_state_ = false;
    bool marked_no_label_ = false;
};

} // namespace plotwell
