#include "editor/review_window.h"

#include <functional>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "editor/review_code_panel.h"
#include "editor/review_folder_list.h"
#include "editor/review_photo_dialog.h"
#include "editor/review_photo_strip.h"
#include "editor/review_thumbnails.h"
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

} // namespace

ReviewWindow::ReviewWindow(const SiteContext& site, PhotoCache* cache,
                           ReviewCheckRun::Runner runner, QWidget* parent)
    : QWidget(parent, Qt::Window), site_(site) {
    setObjectName("review_window");
    setAttribute(Qt::WA_DeleteOnClose);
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
    splitter->addWidget(build_folder_detail(splitter));
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({520, 780});
    outer->addWidget(splitter, 1);

    status_ = plain_label(QString(), this);
    status_->setObjectName("review_status");
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(status_);

    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), this);
    connect(next, &QShortcut::activated, this, &ReviewWindow::go_to_next_needing_attention);

    resize_to_screen(this, QSize(1300, 820), parent);
    read_review();
    show_folder(std::nullopt);
    show_tally();
    codes_->code_field()->setFocus();
}

ReviewWindow::~ReviewWindow() = default;

QWidget* ReviewWindow::build_folder_side(QWidget* parent) {
    auto* side = new QWidget(parent);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 6, 0);
    auto* row = new QHBoxLayout();
    filter_ = new QCheckBox(QStringLiteral("Needs attention only"), side);
    filter_->setObjectName("attention_filter");
    connect(filter_, &QCheckBox::toggled, this, [this] { refill_list(current_); });
    row->addWidget(filter_);
    row->addStretch(1);
    auto* next = new ColorButton(QStringLiteral("Next Needing Attention"), ColorRole::Primary,
                                 ColorButton::Variant::Outline, side);
    next->setObjectName("next_attention_button");
    next->setToolTip(QStringLiteral("Ctrl+Down"));
    next->setFocusPolicy(Qt::NoFocus); // the code field keeps the focus
    connect(next, &QPushButton::clicked, this, &ReviewWindow::go_to_next_needing_attention);
    row->addWidget(next);
    layout->addLayout(row);

    list_ = new ReviewFolderList(side);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { show_folder(ReviewFolderList::index_of(item)); });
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
    layout->addWidget(folder_findings_);

    auto* split = new QSplitter(Qt::Vertical, detail);
    split->setChildrenCollapsible(false);
    photos_ = new ReviewPhotoStrip(*thumbnails_, split);
    connect(photos_, &ReviewPhotoStrip::photoOpened, this,
            [this](const QString& path, const QString& name, const QStringList& codes) {
                auto* dialog = new ReviewPhotoDialog(path, name, codes, *thumbnails_, this);
                dialog->show();
            });
    split->addWidget(photos_);
    codes_ = new ReviewCodePanel(split);
    split->addWidget(codes_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(codes_, &ReviewCodePanel::addRequested, this, &ReviewWindow::add_code);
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
    connect(codes_, &ReviewCodePanel::clearNoLabelRequested, this, [this] {
        edit([](SiteReview& review,
                const std::string& folder) { return review.clear_no_label(folder); },
             QStringLiteral("No-label mark cleared."),
             QStringLiteral("No no-label mark to clear."));
    });
    return detail;
}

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

void ReviewWindow::rebuild_states() {
    states_.clear();
    for (const CheckFolder& folder : folders_)
        states_.push_back(
            folder_review_state(folder, edits_allowed_ ? &review_ : nullptr, findings_));
}

void ReviewWindow::show_check(const SiteCheckSummary& check) {
    const std::optional<std::string> kept = current_folder();
    folders_.clear();
    for (const CheckFolder& folder : check.folders)
        if (is_reviewed_folder(folder))
            folders_.push_back(folder);
    findings_ = check.result.findings;
    rebuild_states();
    current_.reset();
    std::optional<std::size_t> keep;
    for (std::size_t i = 0; kept && i < folders_.size(); ++i)
        if (folders_[i].folder == *kept)
            keep = i;
    refill_list(keep);
    if (!list_->current_index() && list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    show_folder(list_->current_index());
    show_tally();
}

void ReviewWindow::check_again() {
    check_run_->request();
    if (check_run_->again_pending())
        set_status(QStringLiteral("Checking the site... (once more after this run)"));
}

void ReviewWindow::refill_list(std::optional<std::size_t> keep) {
    list_->fill(folders_, states_, filter_->isChecked(), keep);
    show_folder(list_->current_index());
}

void ReviewWindow::show_folder(std::optional<std::size_t> index) {
    if (index && *index >= folders_.size())
        index.reset();
    current_ = index;
    if (!index) {
        folder_title_->setText(folders_.empty() ? QStringLiteral("No folder to show yet.")
                                                : QStringLiteral("Choose a folder."));
        folder_findings_->hide();
        photos_->show_folder(site_.base_dir, nullptr, {});
        codes_->show_state(nullptr);
        return;
    }
    const CheckFolder& folder = folders_[*index];
    const FolderReviewState& state = states_[*index];
    QString title = qs(folder.folder) + QStringLiteral("  (") + qs(folder.kind);
    if (!folder.locator.empty())
        title += QStringLiteral(", ") + qs(folder.locator);
    title += QLatin1Char(')');
    folder_title_->setText(title);
    QStringList findings;
    for (const std::string& text : state.findings)
        findings << qs(text);
    folder_findings_->setText(findings.join(QLatin1Char('\n')));
    folder_findings_->setVisible(!findings.isEmpty());
    photos_->show_folder(site_.base_dir, &folder, state.struck);
    codes_->show_state(&state);
}

void ReviewWindow::show_tally() {
    tally_->setText(qs(review_tally(states_)));
}

void ReviewWindow::set_status(const QString& text, bool problem) {
    status_->setText(text);
    status_->setStyleSheet(problem ? colored_style(ColorRole::Danger) : QString());
}

QString ReviewWindow::status_text() const {
    return status_->text();
}

std::optional<std::string> ReviewWindow::current_folder() const {
    if (!current_ || *current_ >= folders_.size())
        return std::nullopt;
    return folders_[*current_].folder;
}

bool ReviewWindow::select_folder(const std::string& folder) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i].folder != folder)
            continue;
        if (!list_->item_of(i))
            list_->fill(folders_, states_, filter_->isChecked(), i);
        return list_->select_index(i);
    }
    return false;
}

bool ReviewWindow::go_to_next_needing_attention() {
    const std::optional<std::size_t> next = next_needing_attention(states_, current_);
    if (!next) {
        set_status(states_.empty() ? QStringLiteral("No folder to go to.")
                                   : QStringLiteral("No folder needs attention."));
        return false;
    }
    // Folders settled meanwhile leave the filtered list now.
    if (filter_->isChecked())
        list_->fill(folders_, states_, true, next);
    list_->select_index(*next);
    show_folder(*next);
    return true;
}

void ReviewWindow::edit(const std::function<bool(SiteReview&, const std::string&)>& change,
                        const QString& what, const QString& refused) {
    const std::optional<std::string> folder = current_folder();
    if (!edits_allowed_ || !folder)
        return;
    SiteReview changed = review_;
    if (!change(changed, *folder)) {
        set_status(refused);
        return;
    }
    // The file is written before the view shows the change: what is on
    // show is what is saved.
    if (const Result<void> written = write_site_review(site_.base_dir, changed); !written) {
        set_status(QStringLiteral("Not saved: %1").arg(qs(written.error())), true);
        return;
    }
    review_ = std::move(changed);
    const std::size_t index = *current_;
    states_[index] = folder_review_state(folders_[index], &review_, findings_);
    list_->refresh(index, states_[index]);
    show_folder(index);
    show_tally();
    set_status(what + QStringLiteral(" Saved; checking the site..."));
    check_run_->request();
}

void ReviewWindow::edit_text(bool (SiteReview::*change)(const std::string&, const std::string&),
                             const QString& text, const QString& what, const QString& refused) {
    const std::string value = text.toStdString();
    edit([change, &value](SiteReview& review,
                          const std::string& folder) { return (review.*change)(folder, value); },
         what, refused);
}

void ReviewWindow::add_code(const QString& code) {
    if (!current_)
        return;
    const std::string refusal = typed_code_refusal(states_[*current_], code.toStdString());
    if (!refusal.empty()) {
        set_status(qs(refusal));
        return;
    }
    const QString trimmed = code.trimmed();
    edit_text(&SiteReview::add_typed, trimmed,
              QStringLiteral("Added '%1' to %2.").arg(trimmed, qs(*current_folder())),
              QStringLiteral("'%1' is typed for this folder already.").arg(trimmed));
}

void ReviewWindow::on_check_started() {
    if (status_->text().isEmpty())
        set_status(QStringLiteral("Checking the site..."));
}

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
    if (check_run_->again_pending())
        text += QStringLiteral("\nChecking again for the latest change...");
    set_status(text, !report.check.write_error.empty() || !report.error_lines.empty());
    emit checkFinished(true);
}

} // namespace plotwell
