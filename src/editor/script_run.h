#pragma once
// Runs the site script on a worker thread while a modal progress dialog shows
// the phase, the items done of their total, the folder in hand and the time
// since the start. "Stop" asks the run to end between two items. The run's
// console lines are kept for the result box.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "base/console.h"
#include "editor/run_progress_dialog.h"
#include "script/run_options.h"
#include "script/site_script.h"

class QThread;
class QTimer;
class QWidget;

namespace plotwell {

// How a run ended.
struct RunReport {
    bool ok = false;                      // ran to its end
    bool stopped = false;                 // ended by Stop
    QString error;                        // the failure's description when neither
    std::vector<std::string> lines;       // every console line of the run
    std::vector<LineKind> kinds;          // the kind of each line
    std::vector<std::string> error_lines; // the lines of items that failed or were left
                                          // for the next run, and of a run that could not run
    RunProgress last;                     // where the run stood at its end
    std::size_t folders_created = 0;      // items done in each phase
    std::size_t photos_read = 0;
    std::size_t photos_named = 0;
    std::size_t photos_consolidated = 0;
    std::filesystem::path site_folder; // the folder the run worked on
    SiteCheckSummary check;            // the site check of a run that ended

    // The number of lines of that kind.
    std::size_t count(LineKind kind) const;
};

// True for the kinds of line that the result box lists as failed: an item
// that failed, one left for the next run, a run that could not run.
bool is_failure_kind(LineKind kind);

class ScriptRun : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<RunOutcome(const SiteContext&, const ScriptOptions&)>;

    // `cache` (may be null) is handed to the run as ScriptOptions::cache.
    ScriptRun(QWidget* window, Runner runner, SiteContext site, LineSink out,
              PhotoCache* cache = nullptr);
    // Waits for the worker if it still runs.
    ~ScriptRun() override;

    void start();
    // Asks the run to end after the item in hand.
    void stop();
    RunProgressDialog* dialog() const { return dialog_; }

signals:
    // On the user-interface thread, after the worker has ended and the
    // progress dialog is closed.
    void finished(const plotwell::RunReport& report);

private:
    void show_progress();
    void on_worker_done();
    void record(const RunProgress& progress);

    Runner runner_;
    SiteContext site_;
    LineSink out_;
    PhotoCache* cache_ = nullptr;
    QPointer<RunProgressDialog> dialog_;
    QThread* thread_ = nullptr;
    QTimer* poll_ = nullptr;
    std::atomic<bool> stop_{false};

    std::mutex mutex_; // guards the members below while the worker runs
    bool started_ = false;
    RunProgress progress_;
    std::size_t done_per_phase_[4] = {0, 0, 0, 0};
    RunReport report_;
};

} // namespace plotwell
