/*
 * Shows the state of a running script and keeps the user from closing the window until the owner
 * permits it. The constructor builds the widgets and starts the clock; from then on the owner
 * calls show_progress repeatedly, and each call rewrites all texts from the progress it is given.
 * A click on Stop only emits a signal, so ending the run is up to the receiver. Escape, window
 * close and reject are held back by one flag, which allow_close sets and which must be set before
 * close().
 */
#include "editor/run_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/color_button.h"
#include "widgets/elided_label.h"
#include "widgets/theme.h"

namespace plotwell {

// With no default label, a compiler can warn when a phase is added without a title; a value
// outside the listed ones gives an empty text.
QString phase_title(ScriptPhase phase) {
    switch (phase) {
    case ScriptPhase::Folders:
        return QStringLiteral("Creating folders");
    case ScriptPhase::Barcodes:
        return QStringLiteral("Scanning barcodes");
    case ScriptPhase::Naming:
        return QStringLiteral("Renaming photos");
    case ScriptPhase::Consolidation:
        return QStringLiteral("Consolidating photos");
    }
    return {};
}

QString phase_items(ScriptPhase phase) {
    switch (phase) {
    case ScriptPhase::Folders:
        return QStringLiteral("folders created");
    case ScriptPhase::Barcodes:
        return QStringLiteral("photos read");
    case ScriptPhase::Naming:
        return QStringLiteral("photos named");
    case ScriptPhase::Consolidation:
        return QStringLiteral("photos consolidated");
    }
    return {};
}

RunProgressDialog::RunProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Running Site Script"));
    // Input to the application's other windows is blocked, yet show() returns at once, so the
    // caller can go on to start its worker.
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);

    phase_ = plain_label(QString(), this);
    phase_->setFont(ui_font("Helvetica", 11, true));
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    count_ = plain_label(QString(), this);
    folder_ = new ElidedLabel(QString(), this);
    folder_->setObjectName("current_folder");
    // A long path elides instead of widening the dialog.
    folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    elapsed_ = plain_label(QString(), this);
    QPalette grey = elapsed_->palette();
    grey.setColor(QPalette::WindowText, grey_text_color());
    folder_->setPalette(grey);
    elapsed_->setPalette(grey);

    stop_ = new ColorButton("Stop", ColorRole::Danger, ColorButton::Variant::Outline, this);
    stop_->setObjectName("stop_button");
    // Push buttons in a dialog are auto-default, so without this Enter could press Stop by
    // accident.
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, [this] {
        // Disabled before the signal goes out, so a second click cannot ask again; nothing here
        // enables it again.
        stop_->setEnabled(false);
        stop_->setText(QStringLiteral("Stopping..."));
        emit stopRequested();
    });

    layout->addWidget(phase_);
    layout->addWidget(bar_);
    layout->addWidget(count_);
    layout->addWidget(folder_);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(elapsed_, 1);
    bottom->addWidget(stop_);
    layout->addLayout(bottom);
    // Has to run before show_progress, which reads the elapsed time; the time shown therefore
    // counts from the making of the dialog.
    clock_.start();
    show_progress(RunProgress{}, false);
}

void RunProgressDialog::show_progress(const RunProgress& progress, bool started) {
    if (!started) {
        phase_->setText(QStringLiteral("Starting..."));
        bar_->setRange(0, 0);
        count_->clear();
    } else {
        phase_->setText(phase_title(progress.phase) + QStringLiteral("..."));
        // With 3 of 8 photos read the share is 0.375, the bar stands at 375 of 1000 and the text
        // is "3 of 8 photos read". A done count above the total fills the bar but is shown
        // unchanged in the text.
        if (progress.total > 0) {
            // The bar counts in whole items; totals beyond int are scaled.
            const double share = double(std::min(progress.done, progress.total)) / progress.total;
            bar_->setRange(0, 1000);
            bar_->setValue(int(share * 1000));
            count_->setText(QStringLiteral("%1 of %2 %3")
                                .arg(progress.done)
                                .arg(progress.total)
                                .arg(phase_items(progress.phase)));
        } else {
            // A range of 0 to 0 makes the bar a busy indicator, and the text gives the count
            // without a total.
            bar_->setRange(0, 0);
            count_->setText(
                QStringLiteral("%1 %2").arg(progress.done).arg(phase_items(progress.phase)));
        }
    }
    folder_->setText(QString::fromStdString(progress.folder));
    // 65 seconds show as "1:05"; minutes are not carried into hours, so an hour shows as "60:00".
    const qint64 seconds = clock_.elapsed() / 1000;
    elapsed_->setText(QStringLiteral("Elapsed %1:%2")
                          .arg(seconds / 60)
                          .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

QString RunProgressDialog::phase_text() const {
    return phase_->text();
}
QString RunProgressDialog::count_text() const {
    return count_->text();
}
// Gives the whole path, even while the label shows it elided.
QString RunProgressDialog::folder_text() const {
    return folder_->fullText();
}
QString RunProgressDialog::elapsed_text() const {
    return elapsed_->text();
}

void RunProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Escape does not end the run; only Stop does.
    if (event->key() == Qt::Key_Escape && !closable_)
        return;
    QDialog::keyPressEvent(event);
}

// Handles the window's close button and close(). Once closing is allowed, the base class ends a
// visible dialog through reject(), which tests the same flag.
void RunProgressDialog::closeEvent(QCloseEvent* event) {
    if (!closable_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void RunProgressDialog::reject() {
    if (closable_)
        QDialog::reject();
}

} // namespace plotwell
