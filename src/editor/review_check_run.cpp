/*
 * Runs the site script's check on a worker thread and hands the outcome back as one report through
 * a signal. The worker gathers failure lines in report_ under the mutex, adds the result or error
 * at the end, and on_worker_done() then takes the report on the object's own thread. At most one
 * further run is remembered while one is going.
 */
#include "editor/review_check_run.h"

#include <exception>

#include <QThread>

#include "editor/script_run.h"

namespace plotwell {

ReviewCheckRun::ReviewCheckRun(SiteContext site, PhotoCache* cache, Runner runner, QObject* parent)
    : QObject(parent), site_(std::move(site)), cache_(cache), runner_(std::move(runner)) {}

ReviewCheckRun::~ReviewCheckRun() {
    if (thread_) {
        // The worker uses members of this object, so it is asked to stop and waited for before
        // they go.
        stop_ = true;
        thread_->wait();
        delete thread_;
    }
}

void ReviewCheckRun::request() {
    if (thread_) {
        // Any number of requests during a run lead to a single further run.
        again_ = true;
        return;
    }
    start();
}

void ReviewCheckRun::start() {
    again_ = false;
    {
        std::lock_guard lock(mutex_);
        report_ = ReviewCheckReport{};
    }
    thread_ = QThread::create([this] {
        ScriptOptions options;
        options.out = [this](LineKind kind, std::string_view line) {
            if (!is_failure_kind(kind))
                return;
            std::lock_guard lock(mutex_);
            report_.error_lines.emplace_back(line);
        };
        options.stop = &stop_;
        options.cache = cache_;
        options.report_photos = &report_photos_;
        ReviewCheckReport report;
        try {
            RunOutcome outcome = runner_(site_, options);
            report.ok = outcome.ran;
            if (!outcome.ran)
                report.error = QStringLiteral("config.json could not be read");
            report.check = std::move(outcome.check);
        } catch (const RunStopped&) {
            report.error = QStringLiteral("stopped");
        } catch (const std::exception& e) {
            report.error = QString::fromUtf8(e.what());
        } catch (...) {
            report.error = QStringLiteral("unknown error");
        }
        std::lock_guard lock(mutex_);
        // The lines gathered during the run sit in report_, so they are moved across before it is
        // overwritten.
        report.error_lines = std::move(report_.error_lines);
        report_ = std::move(report);
    });
    // Connected before the start so that a very short run cannot finish unnoticed; queued so that
    // the slot does not run on the worker.
    connect(thread_, &QThread::finished, this, &ReviewCheckRun::on_worker_done,
            Qt::QueuedConnection);
    thread_->start();
    emit started();
}

void ReviewCheckRun::on_worker_done() {
    // The finished signal comes from the thread just before it ends, and a QThread must not be
    // deleted while still running.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    ReviewCheckReport report;
    {
        std::lock_guard lock(mutex_);
        report = std::move(report_);
    }
    emit finished(report);
    if (again_)
        start();
}

} // namespace plotwell
