#include "editor/script_run.h"

#include <exception>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace plotwell {

namespace {

// A progress dialog without a way to cancel: Escape and the close button do
// nothing while the run lasts.
class LockedProgressDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    bool allow_close = false;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            return;
        QProgressDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!allow_close) {
            event->ignore();
            return;
        }
        QProgressDialog::closeEvent(event);
    }
    void reject() override {
        if (allow_close)
            QProgressDialog::reject();
    }
};

QString phase_text(int phase) {
    switch (phase) {
    case static_cast<int>(ScriptPhase::Folders):
        return QStringLiteral("Creating folders");
    case static_cast<int>(ScriptPhase::Barcodes):
        return QStringLiteral("Scanning barcodes");
    case static_cast<int>(ScriptPhase::Naming):
        return QStringLiteral("Renaming photos");
    case static_cast<int>(ScriptPhase::Consolidation):
        return QStringLiteral("Consolidating photos");
    default:
        return QStringLiteral("Starting");
    }
}

} // namespace

ScriptRun::ScriptRun(QWidget* window, Runner runner, std::filesystem::path base_dir, LineSink out)
    : QObject(window), runner_(std::move(runner)), base_dir_(std::move(base_dir)),
      out_(std::move(out)) {
    auto* dialog = new LockedProgressDialog(window);
    dialog->setWindowTitle(QStringLiteral("Running Site Script"));
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, 0);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumWidth(360);
    dialog_ = dialog;
    poll_ = new QTimer(this);
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, &ScriptRun::show_progress);
}

ScriptRun::~ScriptRun() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
    delete dialog_;
}

void ScriptRun::start() {
    show_progress();
    dialog_->show();
    poll_->start();
    thread_ = QThread::create([this] {
        ScriptOptions options;
        options.out = out_;
        options.progress = [this](ScriptPhase phase, std::size_t items_done) {
            phase_.store(static_cast<int>(phase), std::memory_order_relaxed);
            done_.store(items_done, std::memory_order_relaxed);
        };
        try {
            runner_(base_dir_, options);
            ok_ = true;
        } catch (const std::exception& e) {
            error_ = QString::fromUtf8(e.what());
        } catch (...) {
            error_ = QStringLiteral("unknown error");
        }
    });
    connect(thread_, &QThread::finished, this, &ScriptRun::on_worker_done, Qt::QueuedConnection);
    thread_->start();
}

void ScriptRun::show_progress() {
    const int phase = phase_.load(std::memory_order_relaxed);
    const std::size_t done = done_.load(std::memory_order_relaxed);
    QString text = phase_text(phase) + QStringLiteral("...");
    if (phase >= 0)
        text += QStringLiteral("\n%1 items done").arg(done);
    if (dialog_)
        dialog_->setLabelText(text);
}

void ScriptRun::on_worker_done() {
    poll_->stop();
    thread_->wait();
    if (auto* d = static_cast<LockedProgressDialog*>(dialog_.data())) {
        d->allow_close = true;
        d->close();
    }
    emit finished(ok_, error_);
}

} // namespace plotwell
