/*
 * Runs the site script on a worker thread and hands its report back to the user-interface thread.
 * The worker writes progress and console lines under a mutex, while a timer copies the progress to
 * the dialog, so no widget is touched off the user-interface thread. When the thread ends,
 * on_worker_done closes the dialog, moves the report out and emits finished.
 */
#include "editor/script_run.h"

#include <algorithm>
#include <exception>

#include <QThread>
#include <QTimer>

#include "editor/run_progress_dialog.h"

namespace plotwell {

bool is_failure_kind(LineKind kind) {
    return kind == LineKind::ItemError || kind == LineKind::Deferred || kind == LineKind::RunError;
}

std::size_t RunReport::count(LineKind kind) const {
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

ScriptRun::ScriptRun(QWidget* window, Runner runner, SiteContext site, LineSink out,
                     PhotoCache* cache)
    : QObject(window), runner_(std::move(runner)), site_(std::move(site)), out_(std::move(out)),
      cache_(cache) {
    dialog_ = new RunProgressDialog(window);
    connect(dialog_, &RunProgressDialog::stopRequested, this, &ScriptRun::stop);
    poll_ = new QTimer(this);
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, &ScriptRun::show_progress);
}

// The worker uses this object's members, so it must have ended before they go. The dialog pointer
// is null if the window deleted the dialog first, and deleting null does nothing.
ScriptRun::~ScriptRun() {
    if (thread_) {
        stop_ = true;
        thread_->wait();
        delete thread_;
    }
    delete dialog_;
}

void ScriptRun::stop() {
    stop_.store(true, std::memory_order_relaxed);
}

// Runs on the worker. Each phase keeps its own last count because progress_ holds just the latest
// phase; the phase's value is the array index and must stay within 0 to 3.
void ScriptRun::record(const RunProgress& progress) {
    std::lock_guard lock(mutex_);
    started_ = true;
    progress_ = progress;
    done_per_phase_[static_cast<int>(progress.phase)] = progress.done;
}

void ScriptRun::start() {
    show_progress();
    dialog_->show();
    poll_->start();
    thread_ = QThread::create([this] {
        ScriptOptions options;
        // The sink is called on the worker thread and before the lock is taken, so a slow one does
        // not hold up the dialog's polling.
        options.out = [this](LineKind kind, std::string_view line) {
            if (out_)
                out_(line);
            std::lock_guard lock(mutex_);
            report_.lines.emplace_back(line);
            report_.kinds.push_back(kind);
            if (is_failure_kind(kind))
                report_.error_lines.emplace_back(line);
        };
        options.on_progress = [this](const RunProgress& progress) { record(progress); };
        options.stop = &stop_;
        options.cache = cache_;
        bool ok = false;
        bool stopped = false;
        QString error;
        RunOutcome outcome;
        // An exception leaving the thread's function would end the program, so each one becomes a
        // result. A stop leaves both ok false and the error empty.
        try {
            outcome = runner_(site_, options);
            ok = true;
        } catch (const RunStopped&) {
            stopped = true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        std::lock_guard lock(mutex_);
        report_.ok = ok;
        report_.stopped = stopped;
        report_.error = error;
        report_.site_folder = site_.base_dir;
        report_.check = std::move(outcome.check);
    });
    // Connected before the start so that a very short run is not missed, and queued so that the
    // slot runs on this object's thread.
    connect(thread_, &QThread::finished, this, &ScriptRun::on_worker_done, Qt::QueuedConnection);
    thread_->start();
}

void ScriptRun::show_progress() {
    RunProgress progress;
    bool started = false;
    {
        std::lock_guard lock(mutex_);
        progress = progress_;
        started = started_;
    }
    if (dialog_)
        dialog_->show_progress(progress, started);
}

void ScriptRun::on_worker_done() {
    poll_->stop();
    thread_->wait();
    if (dialog_) {
        // Must come before close(), which the dialog otherwise ignores.
        dialog_->allow_close();
        dialog_->close();
    }
    RunReport report;
    {
        std::lock_guard lock(mutex_);
        report = std::move(report_);
        report.last = progress_;
        // The indices follow the values of ScriptPhase used in record; reordering the phases would
        // swap these counts.
        report.folders_created = done_per_phase_[0];
        report.photos_read = done_per_phase_[1];
        report.photos_named = done_per_phase_[2];
        report.photos_consolidated = done_per_phase_[3];
    }
    emit finished(report);
}

} // namespace plotwell
