/*
 * Builds the code list, the entry fields and the buttons of a folder under review, and turns
 * clicks, Enter and scans into request signals; it does not change the review state itself.
 * show_state() rebuilds the rows from a FolderReviewState, so an edit becomes visible only when
 * the owner calls it again. Whether edits are allowed depends on editable_ and has_state_
 * together, which update_buttons() turns into enabled or disabled widgets. The kind of the current
 * row, kept in its item data, decides which of strike, restore and remove applies.
 */
#include "editor/review_code_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSizePolicy>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "widgets/color_button.h"
#include "widgets/theme.h"

namespace plotwell {

namespace {

// Holds the Row value as an int on column 0, so that update_buttons() judges a row by its data and
// not by the wording of the Source column.
constexpr int kRowRole = Qt::UserRole;
// The reason written when the technician gives none.
constexpr const char* kDefaultNoLabelReason = "no asset label found on site";

// The switch has no default, so a compiler that checks enum switches can point out a Row added
// later without a word here. A value outside the enum gives an empty string.
QString row_source(ReviewCodePanel::Row row) {
    switch (row) {
    case ReviewCodePanel::Row::Read:
        return QStringLiteral("read");
    case ReviewCodePanel::Row::Typed:
        return QStringLiteral("typed");
    case ReviewCodePanel::Row::Struck:
        return QStringLiteral("struck");
    }
    return {};
}

} // namespace

ReviewCodePanel::ReviewCodePanel(QWidget* parent) : QWidget(parent) {
    setObjectName("review_code_panel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* title = plain_label(QStringLiteral("Codes"), this);
    title->setFont(ui_font("Helvetica", 11, true));
    layout->addWidget(title);

    codes_ = new QTreeWidget(this);
    codes_->setObjectName("review_codes");
    codes_->setColumnCount(2);
    codes_->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Source")});
    codes_->setRootIsDecorated(false);
    codes_->setUniformRowHeights(true);
    codes_->header()->setStretchLastSection(false);
    codes_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    codes_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // update_buttons() uses the buttons and fields made further down, so nothing may change the
    // current item before they exist. The tree is still empty here.
    connect(codes_, &QTreeWidget::currentItemChanged, this, &ReviewCodePanel::update_buttons);
    layout->addWidget(codes_, 1);

    using V = ColorButton::Variant;
    auto button = [this](const char* name, const char* text, ColorRole role, V variant) {
        auto* b = new ColorButton(QString::fromUtf8(text), role, variant, this);
        b->setObjectName(name);
        return b;
    };
    strike_button_ = button("strike_button", "Strike", ColorRole::Danger, V::Outline);
    strike_button_->setToolTip(QStringLiteral("Strike the selected read code as wrong"));
    restore_button_ = button("restore_button", "Restore", ColorRole::Success, V::Outline);
    restore_button_->setToolTip(QStringLiteral("Take the selected struck code back"));
    remove_button_ =
        button("remove_typed_button", "Remove Typed", ColorRole::Secondary, V::Outline);
    // The text is looked up at the click, so the signal carries the row that is current then.
    // update_buttons() leaves each of these three buttons enabled only for a row of its own kind.
    connect(strike_button_, &QPushButton::clicked, this,
            [this] { emit strikeRequested(selected_text()); });
    connect(restore_button_, &QPushButton::clicked, this,
            [this] { emit restoreRequested(selected_text()); });
    connect(remove_button_, &QPushButton::clicked, this,
            [this] { emit removeTypedRequested(selected_text()); });
    auto* row_buttons = new QHBoxLayout();
    row_buttons->addWidget(strike_button_);
    row_buttons->addWidget(restore_button_);
    row_buttons->addWidget(remove_button_);
    row_buttons->addStretch(1);
    layout->addLayout(row_buttons);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(plain_label(QStringLiteral("Type or scan:"), this), 0, 0);
    code_field_ = new QLineEdit(this);
    code_field_->setObjectName("code_field");
    code_field_->setPlaceholderText(QStringLiteral("A code, then Enter"));
    code_field_->setClearButtonEnabled(true);
    code_field_->setMinimumWidth(code_field_->fontMetrics().horizontalAdvance(QLatin1Char('M')) *
                                 10);
    connect(code_field_, &QLineEdit::returnPressed, this, &ReviewCodePanel::add_from_field);
    grid->addWidget(code_field_, 0, 1);
    add_button_ = button("add_code_button", "Add Code", ColorRole::Primary, V::Solid);
    add_button_->setToolTip(QStringLiteral("Enter"));
    connect(add_button_, &QPushButton::clicked, this, &ReviewCodePanel::add_from_field);
    grid->addWidget(add_button_, 0, 2);

    grid->addWidget(plain_label(QStringLiteral("No label:"), this), 1, 0);
    reason_field_ = new QLineEdit(this);
    reason_field_->setObjectName("no_label_reason");
    reason_field_->setPlaceholderText(QString::fromUtf8(kDefaultNoLabelReason));
    connect(reason_field_, &QLineEdit::returnPressed, this, &ReviewCodePanel::mark_no_label);
    grid->addWidget(reason_field_, 1, 1);
    no_label_button_ = button("no_label_button", "Mark No Label", ColorRole::Secondary, V::Solid);
    no_label_button_->setToolTip(QStringLiteral("Ctrl+L goes to the reason; Enter there marks"));
    connect(no_label_button_, &QPushButton::clicked, this, &ReviewCodePanel::mark_no_label);
    grid->addWidget(no_label_button_, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* keys = plain_label(QStringLiteral("Enter adds the code, ready for the next scan. "
                                            "Ctrl+Down / Ctrl+Up: next / previous needing "
                                            "attention. Ctrl+L: no-label reason, Enter marks. "
                                            "Ctrl+Z / Ctrl+Shift+Z: undo / redo."),
                             this);
    keys->setObjectName("review_keys_hint");
    keys->setWordWrap(true);
    QPalette grey = keys->palette();
    grey.setColor(QPalette::WindowText, grey_text_color());
    keys->setPalette(grey);
    layout->addWidget(keys);

    auto* marked = new QHBoxLayout();
    no_label_text_ = plain_label(QString(), this);
    no_label_text_->setObjectName("no_label_text");
    // One line that keeps its place when hidden: clearing the mark must not
    // move the code field under the pointer.
    QSizePolicy keep = no_label_text_->sizePolicy();
    // With an ignored horizontal policy a long reason asks for no extra width and cannot widen the
    // panel; show_state() puts the whole text in the tooltip.
    keep.setHorizontalPolicy(QSizePolicy::Ignored);
    keep.setRetainSizeWhenHidden(true);
    no_label_text_->setSizePolicy(keep);
    marked->addWidget(no_label_text_, 1);
    clear_no_label_button_ =
        button("clear_no_label_button", "Clear No Label", ColorRole::Secondary, V::Outline);
    QSizePolicy keep_button = clear_no_label_button_->sizePolicy();
    keep_button.setRetainSizeWhenHidden(true);
    clear_no_label_button_->setSizePolicy(keep_button);
    connect(clear_no_label_button_, &QPushButton::clicked, this,
            [this] { emit clearNoLabelRequested(); });
    marked->addWidget(clear_no_label_button_);
    layout->addLayout(marked);

    // A QShortcut acts in the whole window by default, so Ctrl+L also works while the focus is in
    // another widget of that window. The result of go_to_reason() is dropped here.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(shortcut, &QShortcut::activated, this, &ReviewCodePanel::go_to_reason);

    flash_ = new QTimer(this);
    flash_->setSingleShot(true);
    flash_->setInterval(450);
    connect(flash_, &QTimer::timeout, this, [this] { code_field_->setStyleSheet(QString()); });

    // Has to come last, because it touches the list, the label, the buttons and the fields. The
    // panel starts empty with its edits off, as editable_ and has_state_ are both still false.
    show_state(nullptr);
}

// The item's constructor appends it to codes_, which owns it from then on, so the rows stand in
// the order of the calls.
QTreeWidgetItem* ReviewCodePanel::add_row(Row row, const QString& text) {
    auto* item = new QTreeWidgetItem(codes_);
    item->setText(0, text);
    item->setText(1, row_source(row));
    item->setData(0, kRowRole, static_cast<int>(row));
    if (row == Row::Typed) {
        item->setForeground(1, role_color(ColorRole::Info));
        item->setToolTip(0, QStringLiteral("Typed or scanned by hand"));
    }
    if (row == Row::Struck) {
        QFont font = item->font(0);
        font.setStrikeOut(true);
        // The bound is the column count set in the constructor; a further column needs both
        // changed.
        for (int column = 0; column < 2; ++column) {
            item->setFont(column, font);
            item->setForeground(column, grey_text_color());
        }
        item->setToolTip(0, QStringLiteral("Struck as wrong; Restore takes it back"));
    }
    return item;
}

// Rebuilds the rows, then makes current the row with the text selected before. A code that went
// from read to struck thus stays selected, and the buttons change over from Strike to Restore. If
// the text is gone, no row is made current.
void ReviewCodePanel::show_state(const FolderReviewState* state) {
    // Must be read before clear(), which deletes the item it comes from.
    const QString selected = selected_text();
    codes_->clear();
    has_state_ = state != nullptr;
    // Guards the dereference of no_label below: the text is built from it only when there is a
    // state and the state carries the mark.
    marked_no_label_ = state && state->no_label;
    if (state) {
        for (const std::string& text : state->read)
            add_row(Row::Read, QString::fromStdString(text));
        for (const std::string& text : state->typed)
            add_row(Row::Typed, QString::fromStdString(text));
        for (const std::string& text : state->struck)
            add_row(Row::Struck, QString::fromStdString(text));
        // There is no break, so when two rows share the text the later one ends up current: a
        // typed row wins over a read one.
        for (int i = 0; i < codes_->topLevelItemCount(); ++i)
            if (codes_->topLevelItem(i)->text(0) == selected)
                codes_->setCurrentItem(codes_->topLevelItem(i));
    }
    no_label_text_->setText(marked_no_label_ ? QStringLiteral("Marked as having no label: %1")
                                                   .arg(QString::fromStdString(*state->no_label))
                                             : QString());
    no_label_text_->setToolTip(no_label_text_->text());
    no_label_text_->setVisible(marked_no_label_);
    clear_no_label_button_->setVisible(marked_no_label_);
    // Needed even when the current row did not change, because has_state_ may have.
    update_buttons();
}

void ReviewCodePanel::clear_reason() {
    reason_field_->clear();
}

// Relies on update_buttons() to disable the reason field whenever edits are off, so the flags are
// not checked here.
bool ReviewCodePanel::go_to_reason() {
    if (!reason_field_->isEnabled())
        return false;
    reason_field_->setFocus(Qt::ShortcutFocusReason);
    reason_field_->selectAll();
    return true;
}

// start() on a running timer begins the 450 ms again: a second code accepted 300 ms after the
// first keeps the field lit until 750 ms.
void ReviewCodePanel::flash_code_field() {
    code_field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }")
                                   .arg(role_color(ColorRole::Success).lighter(185).name()));
    flash_->start();
}

bool ReviewCodePanel::flashing() const {
    return flash_->isActive();
}

void ReviewCodePanel::set_editable(bool editable) {
    editable_ = editable;
    update_buttons();
}

QString ReviewCodePanel::selected_text() const {
    const QTreeWidgetItem* item = codes_->currentItem();
    return item ? item->text(0) : QString();
}

// Turns the flags and the current row into widget states. It must run after a change to editable_,
// has_state_ or the current item, or the buttons offer what no longer applies.
void ReviewCodePanel::update_buttons() {
    const bool edits = editable_ && has_state_;
    const QTreeWidgetItem* item = codes_->currentItem();
    // Row::Read is 0, so having no item must not come out as 0. The value -1 matches no Row and
    // leaves Strike, Restore and Remove Typed disabled.
    const int row = item ? item->data(0, kRowRole).toInt() : -1;
    strike_button_->setEnabled(edits && row == static_cast<int>(Row::Read));
    restore_button_->setEnabled(edits && row == static_cast<int>(Row::Struck));
    remove_button_->setEnabled(edits && row == static_cast<int>(Row::Typed));
    // Read-only rather than disabled, so the field can keep the focus while edits are off. Enter
    // can then still reach add_from_field(), which is why that method checks the flags itself.
    code_field_->setReadOnly(!edits);
    add_button_->setEnabled(edits);
    reason_field_->setEnabled(edits);
    no_label_button_->setEnabled(edits);
    clear_no_label_button_->setEnabled(edits);
}

void ReviewCodePanel::add_from_field() {
    if (!editable_ || !has_state_)
        return;
    // Copied out before the field is cleared. The text goes out as typed, neither trimmed nor
    // checked for being empty, so a slot of addRequested has to expect both.
    const QString code = code_field_->text();
    // Cleared whatever becomes of the code, so that the next scan never
    // lands behind this one.
    code_field_->clear();
    emit addRequested(code);
}

void ReviewCodePanel::mark_no_label() {
    if (!editable_ || !has_state_)
        return;
    // A reason of blanks alone is trimmed to nothing and becomes the default text, so the signal
    // never carries an empty reason.
    QString reason = reason_field_->text().trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(kDefaultNoLabelReason);
    // Emptied before the signal, so that a slot which moves on to another folder finds no leftover
    // reason in the field.
    reason_field_->clear();
    emit noLabelRequested(reason);
}

} // namespace plotwell
