/*
 * Drives the window in which a user goes through the folders of a checked site, types or strikes
 * codes and moves misplaced photos. A finished check arrives in on_check_finished; show_check
 * copies its folders and findings, derives the states and refills the list, and a chosen row leads
 * to show_folder. Changes to the review go through edit, or step_back for undo and redo, which
 * save the file before refreshing the view and asking for a new check. folders_ and states_ run in
 * parallel with current_ as an index into both, so they must change together.
 */
#include "editor/review_window.h"

#include <cstdlib>
#include <ctime>
#include <functional>

#include <pwd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/fs_ops.h"
#include "editor/review_code_panel.h"
#include "editor/review_folder_list.h"
#include "editor/review_photo_dialog.h"
#include "editor/review_photo_strip.h"
#include "editor/review_thumbnails.h"
#include "script/photo_move.h"
#include "script/site_check_run.h"
#include "widgets/color_button.h"
#include "widgets/site_label.h"
#include "widgets/theme.h"

namespace plotwell {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString colored_style(ColorRole role) {
    return QStringLiteral("color: %1;").arg(role_color(role).name());
}

// The user's name for the review's stamp: the full name the account gives,
// else its login name, else $USER.
std::string user_name() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        std::string full = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
        // The account field may hold more after a comma: "Site Office,Room 4" gives "Site Office".
        // Without a comma find returns npos and the whole text stays.
        full = full.substr(0, full.find(','));
        if (!full.empty())
            return full;
        if (entry->pw_name != nullptr && *entry->pw_name != '\0')
            return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

// A key that belongs in the code field wherever it is typed: a printable
// character without Ctrl, Alt or Meta, or Enter.
bool is_typing(const QKeyEvent& key) {
    // Shift is left out of the mask, so capitals and shifted signs still count as typing.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return true;
    // Arrow and function keys carry no text, and Tab or Backspace carry a control character that
    // is not printable, so these stay with the widget that has the focus.
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

// The order matters: the loader exists before the photo strip takes a reference to it, the event
// filter goes on once the child widgets are built, and read_review runs last of the set-up because
// it writes to the problem label and the code panel. No check is requested here, so the list stays
// empty until one is.
ReviewWindow::ReviewWindow(const SiteContext& site, PhotoCache* cache,
                           ReviewCheckRun::Runner runner, QWidget* parent)
    : QWidget(parent, Qt::Window), site_(site) {
    setObjectName("review_window");
    // The window deletes itself when closed, so it must be made with new and a pointer to it must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // A base directory of "/data/hall-a" is titled "Review Desks - hall-a". With a trailing slash,
    // "/data/hall-a/", the path has no file name and the site prefix takes its place.
    setWindowTitle(
        QStringLiteral("Review Desks - %1")
            .arg(qs(site_.base_dir.filename().empty() ? site_.site_prefix
                                                      : site_.base_dir.filename().string())));
    thumbnails_ = new ReviewThumbnails(this);
    check_run_ = new ReviewCheckRun(site_, cache, std::move(runner), this);
    connect(check_run_, &ReviewCheckRun::started, this, &ReviewWindow::on_check_started);
    connect(check_run_, &ReviewCheckRun::finished, this, &ReviewWindow::on_check_finished);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(6);

    auto* head = new QHBoxLayout();
    auto* title = plain_label(QStringLiteral("Review Desks"), this);
    title->setFont(ui_font("Helvetica", 14, true));
    head->addWidget(title);
    head->addSpacing(16);
    head->addWidget(new SiteLabel(site_.base_dir, site_.site_prefix, this), 1);
    auto* check = new ColorButton(QStringLiteral("Check Again"), ColorRole::Info,
                                  ColorButton::Variant::Outline, this);
    check->setObjectName("check_again_button");
    check->setToolTip(QStringLiteral("Bring the check, the codes file and the report up to date"));
    connect(check, &QPushButton::clicked, this, &ReviewWindow::check_again);
    head->addWidget(check);
    outer->addLayout(head);

    problem_ = plain_label(QString(), this);
    problem_->setObjectName("review_problem");
    problem_->setWordWrap(true);
    problem_->setStyleSheet(colored_style(ColorRole::Danger));
    problem_->hide();
    outer->addWidget(problem_);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("review_splitter");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(build_folder_side(splitter));
    // The handlers connected in build_folder_side use codes_, which is made only here. The list
    // has no rows yet, so no change of row can reach them in between.
    splitter->addWidget(build_folder_detail(splitter));
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // The list gets nearly half: its folder names and states both show.
    splitter->setSizes({600, 700});
    outer->addWidget(splitter, 1);

    status_ = plain_label(QString(), this);
    status_->setObjectName("review_status");
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Three lines whatever it says: a longer or shorter status must not move
    // the code field under the pointer.
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setFixedHeight(status_->fontMetrics().lineSpacing() * 3 + 4);
    outer->addWidget(status_);

    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), this);
    connect(next, &QShortcut::activated, this, &ReviewWindow::go_to_next_needing_attention);
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), this);
    connect(previous, &QShortcut::activated, this, &ReviewWindow::go_to_previous_needing_attention);
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo, &QShortcut::activated, this, &ReviewWindow::undo);
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect(redo, &QShortcut::activated, this, &ReviewWindow::redo);
    auto* move = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(move, &QShortcut::activated, this, &ReviewWindow::move_misplaced_photo);

    // Typing on anything but a text field goes to the code field; in the
    // text fields Ctrl+Z and Ctrl+Shift+Z are the view's, not the field's.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus)
            child->installEventFilter(this);

    resize_to_screen(this, QSize(1300, 820), parent);
    // Comes before show_folder, which reads edits_allowed_ to decide whether the code panel
    // accepts input.
    read_review();
    show_folder(std::nullopt);
    show_tally();
    focus_code_field();
}

// Sees the keys of the children present at construction and of the large photo dialog. Returning
// true ends the handling of a key; whatever is not taken here goes on to the watched widget.
bool ReviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (qobject_cast<QLineEdit*>(watched)) {
        // A line edit claims Ctrl+Z for its own text before the window's shortcut can see it, so
        // the key press is caught here and turned into the undo of the review.
        if (event->type() == QEvent::KeyPress && key->matches(QKeySequence::Undo)) {
            undo();
            return true;
        }
        // The platform's redo key may be another one, so Ctrl+Shift+Z is also tested by itself.
        if (event->type() == QEvent::KeyPress &&
            (key->matches(QKeySequence::Redo) ||
             key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z))) {
            redo();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Arrows and other keys without text keep working in the list. Space and Enter do count as
    // typing, so on a focused button they go to the code field and do not press it.
    if (event->type() != QEvent::KeyPress || !is_typing(*key))
        return QWidget::eventFilter(watched, event);
    QLineEdit* field = codes_->code_field();
    // From a window of its own (the large photo) the key is handed over
    // without taking the focus from it.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this)
        focus_code_field();
    // sendEvent delivers at once and takes no ownership, so the copy can live on the stack. The
    // code field is a line edit, so if the copy passes this filter again it takes the branch above
    // and is not forwarded a second time.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                   static_cast<quint16>(key->count()));
    QApplication::sendEvent(field, &copy);
    return true;
}

// Scanned codes arrive as key presses, so actions that may have moved the focus call this to have
// the next scan land in the code field.
void ReviewWindow::focus_code_field() {
    codes_->code_field()->setFocus(Qt::OtherFocusReason);
}

ReviewWindow::~ReviewWindow() = default;

QWidget* ReviewWindow::build_folder_side(QWidget* parent) {
    auto* side = new QWidget(parent);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 6, 0);
    auto* row = new QHBoxLayout();
    filter_ = new QCheckBox(QStringLiteral("Needs attention only"), side);
    filter_->setObjectName("attention_filter");
    // The current folder is handed to the refill as the one to keep, so that switching the filter
    // does not lose the user's place.
    connect(filter_, &QCheckBox::toggled, this, [this] {
        refill_list(current_);
        focus_code_field();
    });
    row->addWidget(filter_);
    row->addStretch(1);
    auto* next = new ColorButton(QStringLiteral("Next Needing Attention"), ColorRole::Primary,
                                 ColorButton::Variant::Outline, side);
    next->setObjectName("next_attention_button");
    next->setToolTip(QStringLiteral("Ctrl+Down; Ctrl+Up goes back"));
    next->setFocusPolicy(Qt::NoFocus); // the code field keeps the focus
    connect(next, &QPushButton::clicked, this, &ReviewWindow::go_to_next_needing_attention);
    row->addWidget(next);
    layout->addLayout(row);

    list_ = new ReviewFolderList(side);
    // Clicks, arrow keys and selection from code all change the current row, and each change
    // reaches show_folder through this one connection.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { show_folder(ReviewFolderList::index_of(item)); });
    // A click chooses the folder; the next scan is for it.
    connect(list_, &QTreeWidget::itemClicked, this, &ReviewWindow::focus_code_field);
    layout->addWidget(list_, 1);

    tally_ = plain_label(QString(), side);
    tally_->setObjectName("review_tally");
    layout->addWidget(tally_);
    return side;
}

QWidget* ReviewWindow::build_folder_detail(QWidget* parent) {
    auto* detail = new QWidget(parent);
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(6, 0, 0, 0);
    folder_title_ = plain_label(QString(), detail);
    folder_title_->setObjectName("folder_title");
    folder_title_->setFont(ui_font("Helvetica", 12, true));
    folder_title_->setWordWrap(true);
    layout->addWidget(folder_title_);
    folder_findings_ = plain_label(QString(), detail);
    folder_findings_->setObjectName("folder_findings");
    folder_findings_->setWordWrap(true);
    folder_findings_->setStyleSheet(colored_style(ColorRole::Danger));
    folder_findings_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most three lines, so that the photos and the code field keep their
    // room on a small screen; the tooltip holds them all.
    folder_findings_->setMaximumHeight(folder_findings_->fontMetrics().lineSpacing() * 3 + 8);
    layout->addWidget(folder_findings_);
    // Always in its place, so that the form never moves under the pointer.
    move_photo_ =
        new ColorButton(QString(), ColorRole::Info, ColorButton::Variant::Outline, detail);
    move_photo_->setObjectName("move_photo_button");
    // The text holds a photo name and a folder name. With the width hint ignored, long names
    // cannot widen the pane; the tooltip repeats the text in full.
    move_photo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(move_photo_, &QPushButton::clicked, this, &ReviewWindow::move_misplaced_photo);
    layout->addWidget(move_photo_);

    auto* split = new QSplitter(Qt::Vertical, detail);
    split->setChildrenCollapsible(false);
    photos_ = new ReviewPhotoStrip(*thumbnails_, split);
    // Each click makes a new dialog with this window as its parent, and it shares the thumbnail
    // loader. When it finishes, the window is activated first, so that setting the focus on the
    // code field takes effect.
    connect(photos_, &ReviewPhotoStrip::photoOpened, this,
            [this](const QString& path, const QString& name, const QStringList& codes) {
                auto* dialog = new ReviewPhotoDialog(path, name, codes, *thumbnails_, this);
                // A scan while it is open still reaches the code field.
                dialog->installEventFilter(this);
                connect(dialog, &QDialog::finished, this, [this] {
                    activateWindow();
                    focus_code_field();
                });
                dialog->show();
            });
    split->addWidget(photos_);
    codes_ = new ReviewCodePanel(split);
    split->addWidget(codes_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(codes_, &ReviewCodePanel::addRequested, this, &ReviewWindow::add_code);
    // The panel's requests pair a SiteReview method with two messages: the first for a change that
    // was saved, the second for when the method returns false because there was nothing to change.
    connect(codes_, &ReviewCodePanel::strikeRequested, this, [this](const QString& text) {
        edit_text(&SiteReview::reject, text, QStringLiteral("Struck '%1'.").arg(text),
                  QStringLiteral("'%1' is struck already.").arg(text));
    });
    connect(codes_, &ReviewCodePanel::restoreRequested, this, [this](const QString& text) {
        edit_text(&SiteReview::restore, text, QStringLiteral("Restored '%1'.").arg(text),
                  QStringLiteral("'%1' is not struck.").arg(text));
    });
    connect(codes_, &ReviewCodePanel::removeTypedRequested, this, [this](const QString& text) {
        edit_text(&SiteReview::remove_typed, text,
                  QStringLiteral("Removed the typed code '%1'.").arg(text),
                  QStringLiteral("'%1' is not typed here.").arg(text));
    });
    connect(codes_, &ReviewCodePanel::noLabelRequested, this, [this](const QString& reason) {
        edit_text(&SiteReview::set_no_label, reason,
                  QStringLiteral("Marked as having no label: %1").arg(reason),
                  QStringLiteral("Marked with that reason already."));
    });
    // Goes straight to edit because clear_no_label takes only the folder and edit_text would pass
    // a text as well.
    connect(codes_, &ReviewCodePanel::clearNoLabelRequested, this, [this] {
        edit([](SiteReview& review,
                const std::string& folder) { return review.clear_no_label(folder); },
             QStringLiteral("No-label mark cleared."),
             QStringLiteral("No no-label mark to clear."));
    });
    return detail;
}

// When the file cannot be read, review_ becomes an empty review that must not reach the disk,
// since it would replace the user's file. edits_allowed_ stops that: edit, step_back and
// move_misplaced_photo all test it before they change anything.
void ReviewWindow::read_review() {
    SiteReviewRead read = read_site_review(site_.base_dir);
    edits_allowed_ = read.state != SiteReviewRead::State::Unreadable;
    review_ = edits_allowed_ ? std::move(read.review) : SiteReview{};
    if (!edits_allowed_) {
        problem_->setText(QStringLiteral("%1 could not be read: %2\nNothing can be changed here "
                                         "until it is put right; the file is left as it is.")
                              .arg(QString::fromUtf8(kSiteReviewFile), qs(read.error)));
    }
    problem_->setVisible(!edits_allowed_);
    codes_->set_editable(edits_allowed_);
}

// Keeps states_[i] the state of folders_[i]. Must run after folders_ or findings_ is replaced or
// trimmed. When the file was unreadable the states are made without a review, not from the empty
// one.
void ReviewWindow::rebuild_states() {
    states_.clear();
    for (const CheckFolder& folder : folders_)
        states_.push_back(
            folder_review_state(folder, edits_allowed_ ? &review_ : nullptr, findings_));
}

// Takes over the result of a check while keeping the user's folder selected where it still exists.
void ReviewWindow::show_check(const SiteCheckSummary& check) {
    // The folder is remembered by name, as its index may shift: if a folder before it is gone,
    // number 5 becomes number 4. The name is a copy, so clearing folders_ does not affect it.
    const std::optional<std::string> kept = current_folder();
    folders_.clear();
    for (const CheckFolder& folder : check.folders)
        if (is_reviewed_folder(folder))
            folders_.push_back(folder);
    findings_ = check.result.findings;
    rebuild_states();
    // The old index counts into the old folders_, so it is dropped before refilling the list can
    // set off show_folder.
    current_.reset();
    std::optional<std::size_t> keep;
    for (std::size_t i = 0; kept && i < folders_.size(); ++i)
        if (folders_[i].folder == *kept)
            keep = i;
    refill_list(keep);
    // If the kept folder is gone and no row is current, the first one is taken. With an empty list
    // there is still no index, and show_folder shows its text for that case.
    if (!list_->current_index() && list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    show_folder(list_->current_index());
    show_tally();
}

// If a check is already running, the request leads to one more run after it, and the status says
// so.
void ReviewWindow::check_again() {
    focus_code_field();
    check_run_->request();
    if (check_run_->again_pending())
        set_status(QStringLiteral("Checking the site... (once more after this run)"));
}

void ReviewWindow::refill_list(std::optional<std::size_t> keep) {
    list_->fill(folders_, states_, filter_->isChecked(), keep);
    show_folder(list_->current_index());
}

// Sets current_ and brings the whole right side in line with it. No index, or one past the end of
// folders_, shows the empty form with the code panel disabled.
void ReviewWindow::show_folder(std::optional<std::size_t> index) {
    if (index && *index >= folders_.size())
        index.reset();
    // Compared by name around the assignment, so that showing the same folder again, as after an
    // edit, does not call clear_reason.
    const std::optional<std::string> before = current_folder();
    current_ = index;
    if (current_folder() != before)
        codes_->clear_reason();
    // Nothing is typed for a folder the plan does not have.
    codes_->set_editable(edits_allowed_ && index && !folders_[*index].is_outside_plan());
    if (!index) {
        folder_title_->setText(folders_.empty() ? QStringLiteral("No folder to show yet.")
                                                : QStringLiteral("Choose a folder."));
        folder_findings_->hide();
        show_move_button();
        photos_->show_folder(site_.base_dir, nullptr, {});
        codes_->show_state(nullptr);
        return;
    }
    const CheckFolder& folder = folders_[*index];
    const FolderReviewState& state = states_[*index];
    // Folder "B07" of kind "desk" with locator "Row 2" reads "B07  (desk, Row 2)"; without a
    // locator it reads "B07  (desk)".
    QString title = qs(folder.folder) + QStringLiteral("  (") + qs(folder.kind);
    if (!folder.locator.empty())
        title += QStringLiteral(", ") + qs(folder.locator);
    title += QLatin1Char(')');
    folder_title_->setText(title);
    QStringList findings;
    for (const std::string& text : state.findings)
        findings << qs(text);
    folder_findings_->setText(findings.join(QLatin1Char('\n')));
    folder_findings_->setToolTip(folder_findings_->text());
    folder_findings_->setVisible(!findings.isEmpty());
    show_move_button();
    photos_->show_folder(site_.base_dir, &folder, state.struck);
    codes_->show_state(&state);
}

// Returns the first matching finding of the current folder, so several misplaced photos are
// offered one after another. The pointer goes into findings_ and is void once that vector is
// replaced or erased from.
const Finding* ReviewWindow::misplaced_photo() const {
    const std::optional<std::string> folder = current_folder();
    if (!folder)
        return nullptr;
    for (const Finding& finding : findings_)
        if (finding.kind == FindingKind::PhotoOfAnotherFolder && finding.folder == *folder)
            return &finding;
    return nullptr;
}

void ReviewWindow::show_move_button() {
    const Finding* misplaced = misplaced_photo();
    move_photo_->setEnabled(edits_allowed_ && misplaced != nullptr);
    move_photo_->setText(misplaced ? QStringLiteral("Move %1 to %2 (F6)")
                                         .arg(qs(misplaced->subject), qs(misplaced->other_folder))
                                   : QStringLiteral("Move a Photo to the Folder It Shows (F6)"));
    move_photo_->setToolTip(move_photo_->text());
}

// Moves the photo named on the button and returns true only if the move succeeded. A move is not
// put on undo_, so Ctrl+Z does not take it back.
bool ReviewWindow::move_misplaced_photo() {
    const Finding* misplaced = misplaced_photo();
    bool moved_it = false;
    if (misplaced != nullptr && edits_allowed_) {
        // A copy, because erasing from findings_ below would leave the pointer dangling while the
        // finding is still needed for the messages.
        const Finding finding = *misplaced;
        Result<std::string> moved = Error{};
        {
            // Not while a run or the check renames and reads the photos.
            FolderLock lock;
            // Any state but Locked becomes an error text and no photo is touched. The lock lives
            // only in this block, so it is gone before the new check is requested.
            if (lock.acquire(site_.base_dir) == FolderLock::State::Locked)
                moved = move_site_photo(site_.base_dir, finding.folder, finding.subject,
                                        finding.other_folder);
            else
                moved = Error{"the site is busy with a run or a check; try again in a moment"};
        }
        if (!moved) {
            set_status(
                QStringLiteral("%1 was not moved: %2").arg(qs(finding.subject), qs(moved.error())),
                true);
        } else {
            // Drops the finding at once, so the button and the states are right without waiting
            // for the check, which later replaces findings_ as a whole.
            std::erase_if(findings_, [&finding](const Finding& f) {
                return f.kind == FindingKind::PhotoOfAnotherFolder && f.folder == finding.folder &&
                       f.subject == finding.subject;
            });
            rebuild_states();
            refill_list(current_);
            set_status(QStringLiteral("Moved %1 to %2.").arg(qs(finding.subject), qs(*moved)));
            // Comes after the message, so if a further run has to be queued its text replaces the
            // one about the move.
            check_again();
            moved_it = true;
        }
    }
    focus_code_field();
    return moved_it;
}

void ReviewWindow::show_tally() {
    tally_->setText(qs(review_tally(states_)));
}

// The label has a fixed height, so the tooltip carries the full text. An empty style sheet takes
// the label back to its normal colour after a problem.
void ReviewWindow::set_status(const QString& text, bool problem) {
    status_->setText(text);
    status_->setToolTip(text);
    status_->setStyleSheet(problem ? colored_style(ColorRole::Danger) : QString());
}

QString ReviewWindow::status_text() const {
    return status_->text();
}

// Returns the name by value, so callers may hold it while folders_ is replaced.
std::optional<std::string> ReviewWindow::current_folder() const {
    if (!current_ || *current_ >= folders_.size())
        return std::nullopt;
    return folders_[*current_].folder;
}

bool ReviewWindow::select_folder(const std::string& folder) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i].folder != folder)
            continue;
        // A folder hidden by the filter has no row, so the list is filled again with that folder
        // as the one to keep before it is selected.
        if (!list_->item_of(i))
            list_->fill(folders_, states_, filter_->isChecked(), i);
        return list_->select_index(i);
    }
    return false;
}

bool ReviewWindow::go_to_next_needing_attention() {
    return go_to(next_needing_attention(states_, current_));
}

bool ReviewWindow::go_to_previous_needing_attention() {
    return go_to(previous_needing_attention(states_, current_));
}

bool ReviewWindow::go_to(std::optional<std::size_t> index) {
    focus_code_field();
    if (!index) {
        set_status(states_.empty() ? QStringLiteral("No folder to go to.")
                                   : QStringLiteral("No folder needs attention."));
        return false;
    }
    // Folders settled meanwhile leave the filtered list now.
    if (filter_->isChecked())
        list_->fill(folders_, states_, true, index);
    list_->select_index(*index);
    // Called directly because selecting a row that is already current sends no change signal, and
    // the details would stay as they were.
    show_folder(*index);
    return true;
}

// The common path for changes to the current folder's review. `change` returns false when there is
// nothing to change; then `refused` is shown and nothing is saved. `what` describes the change in
// the status and again when it is undone or redone.
void ReviewWindow::edit(const std::function<bool(SiteReview&, const std::string&)>& change,
                        const QString& what, const QString& refused) {
    focus_code_field();
    const std::optional<std::string> folder = current_folder();
    // A folder name here means that current_ is set and in range, so the test after it may use the
    // index.
    if (!edits_allowed_ || !folder || folders_[*current_].is_outside_plan())
        return;
    // The change is tried on a copy, so a refused or unsaved edit leaves review_ as it was.
    SiteReview changed = review_;
    if (!change(changed, *folder)) {
        set_status(refused);
        return;
    }
    // Taken before save, which replaces review_; the undo entry needs the review from both sides
    // of the change.
    SiteReview before = review_;
    warning_.clear();
    if (!save(std::move(changed)))
        return;
    undo_.push_back({std::move(before), review_, *folder, what});
    // Each entry holds a whole review, not a difference. Redoing an older entry after this edit
    // would write a review without it, so the redo entries are dropped.
    redo_.clear();
    show_review_change(*folder);
    set_status(what + QStringLiteral(" Saved; checking the site..."));
}

// Stamps the user's name and the time, writes the file and only then replaces review_. On failure
// it reports the error and review_ stays as it was. Undo and redo come through here too, so a
// restored review gets a fresh stamp.
bool ReviewWindow::save(SiteReview changed) {
    changed.set_reviewed(user_name(), local_time_text());
    // The file is written before the view shows the change: what is on
    // show is what is saved.
    if (const Result<void> written = write_site_review(site_.base_dir, changed); !written) {
        set_status(QStringLiteral("Not saved: %1").arg(qs(written.error())), true);
        return false;
    }
    review_ = std::move(changed);
    return true;
}

// Recomputes only the changed folder's state, still with the findings of the last check; the check
// requested at the end brings new ones. It uses review_ without testing edits_allowed_, because
// edit and step_back have done so.
void ReviewWindow::show_review_change(const std::string& folder) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i].folder != folder)
            continue;
        states_[i] = folder_review_state(folders_[i], &review_, findings_);
        list_->refresh(i, states_[i]);
        if (current_ == i)
            show_folder(i);
    }
    show_tally();
    check_run_->request();
}

bool ReviewWindow::undo() {
    return step_back(true);
}

bool ReviewWindow::redo() {
    return step_back(false);
}

// Saves the review from one side of the last change and moves the entry to the other stack. With
// changes A and B on undo_, an undo writes the review from before B and leaves A on undo_ and B on
// redo_; a redo then writes the review from after B.
bool ReviewWindow::step_back(bool undo) {
    focus_code_field();
    std::vector<Change>& from = undo ? undo_ : redo_;
    std::vector<Change>& to = undo ? redo_ : undo_;
    if (!edits_allowed_ || from.empty()) {
        set_status(undo ? QStringLiteral("Nothing to undo.") : QStringLiteral("Nothing to redo."));
        return false;
    }
    // A copy, so that a failed save leaves both stacks as they were and the step can be tried
    // again.
    Change change = from.back();
    if (!save(undo ? change.before : change.after))
        return false;
    warning_.clear();
    from.pop_back();
    // Folder and text are copied out because the entry is moved away on the next lines.
    const std::string folder = change.folder;
    const QString what = change.what;
    to.push_back(std::move(change));
    // The folder changed is the one in hand again, so that the change shows.
    select_folder(folder);
    show_review_change(folder);
    set_status((undo ? QStringLiteral("Undone: %1 Saved; checking the site...")
                     : QStringLiteral("Redone: %1 Saved; checking the site..."))
                   .arg(what));
    return true;
}

void ReviewWindow::edit_text(bool (SiteReview::*change)(const std::string&, const std::string&),
                             const QString& text, const QString& what, const QString& refused) {
    const std::string value = text.toStdString();
    // The lambda may hold `value` by reference because edit calls it before returning and does not
    // keep it.
    edit([change, &value](SiteReview& review,
                          const std::string& folder) { return (review.*change)(folder, value); },
         what, refused);
}

void ReviewWindow::add_code(const QString& code) {
    if (!current_)
        return;
    // An empty refusal means the code may be added; otherwise the text itself is the message to
    // show.
    const std::string refusal = typed_code_refusal(states_[*current_], code.toStdString());
    if (!refusal.empty()) {
        set_status(qs(refusal));
        return;
    }
    const QString trimmed = code.trimmed();
    // Looked up in the states as they are before the code is added.
    const std::optional<std::size_t> elsewhere =
        folder_holding_code(states_, *current_, trimmed.toStdString());
    // edit returns nothing, so the undo stack tells whether the code was saved: it grows, say from
    // 3 to 4, only after a successful save. If it did not, edit has either left its own message or
    // done nothing, and there is no flash and no warning.
    const std::size_t before = undo_.size();
    edit_text(&SiteReview::add_typed, trimmed,
              QStringLiteral("Added '%1' to %2.").arg(trimmed, qs(*current_folder())),
              QStringLiteral("'%1' is typed for this folder already.").arg(trimmed));
    if (undo_.size() == before)
        return;
    codes_->flash_code_field();
    if (elsewhere) {
        // Added all the same: the check lists it as a code in two places.
        warning_ = QStringLiteral("Added '%1' to %2. Warning: '%1' is also at %3.")
                       .arg(trimmed, qs(*current_folder()), qs(folders_[*elsewhere].folder));
        // warning_ is set after the edit, which clears it, and is kept without this ending so that
        // on_check_finished can put it before the result of the check.
        set_status(warning_ + QStringLiteral(" Saved; checking the site..."), true);
        QApplication::beep();
    }
}

// Fills only an empty status, so a message about the last action is not wiped when its check
// starts.
void ReviewWindow::on_check_started() {
    if (status_->text().isEmpty())
        set_status(QStringLiteral("Checking the site..."));
}

// A run that failed leaves the folders, states and findings on show and only reports the error.
// Otherwise the view is refreshed first and the status is put together from the check's line,
// write errors, failed items and any warning.
void ReviewWindow::on_check_finished(const ReviewCheckReport& report) {
    if (!report.ok) {
        QStringList lines;
        lines << QStringLiteral("The check did not run: %1").arg(report.error);
        for (const std::string& line : report.error_lines)
            if (QString::fromStdString(line) != report.error)
                lines << qs(line);
        set_status(lines.join(QLatin1Char('\n')), true);
        emit checkFinished(false);
        return;
    }
    show_check(report.check);
    QString text = qs(report.check.line);
    if (!report.check.write_error.empty())
        text += QStringLiteral("\nNot written: %1").arg(qs(report.check.write_error));
    if (!report.error_lines.empty())
        text += QStringLiteral("\n%1 items failed; the first: %2")
                    .arg(report.error_lines.size())
                    .arg(qs(report.error_lines.front()));
    // With another run pending, this result may not hold the latest change yet, and the status
    // says so.
    if (check_run_->again_pending())
        text += QStringLiteral("\nChecking again for the latest change...");
    // A warning about the last code added stays in view until the next
    // change.
    if (!warning_.isEmpty())
        text = warning_ + QLatin1Char('\n') + text;
    set_status(text, !warning_.isEmpty() || !report.check.write_error.empty() ||
                         !report.error_lines.empty());
    // Sent last, so that receivers find the view already updated. True means that the check ran,
    // even if it listed failed items or could not write its files.
    emit checkFinished(true);
}

} // namespace plotwell
