#pragma once
// The check-only run of the review view, on a worker thread and without a
// modal dialog, so that typing and scanning go on while it runs. One run at
// a time: asking while one runs asks for one more run after it. The report's
// thumbnails are kept between runs.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "base/site_context.h"
#include "script/report_photo_memo.h"
#include "script/run_options.h"
#include "script/site_script.h"

class QThread;

namespace plotwell {

class PhotoCache;

// How one check-only run ended.
struct ReviewCheckReport {
    bool ok = false;                      // the run ran to its end
    QString error;                        // why not, when it did not
    std::vector<std::string> error_lines; // lines of items that failed, or of a run refused
    SiteCheckSummary check;               // the check of a run that ended
};

class ReviewCheckRun : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<RunOutcome(const SiteContext&, const ScriptOptions&)>;

    // `cache` (may be null) is handed to each run as ScriptOptions::cache.
    ReviewCheckRun(SiteContext site, PhotoCache* cache, Runner runner, QObject* parent = nullptr);
    // Asks a run in hand to stop and waits for it.
    ~ReviewCheckRun() override;

    // Starts a run, or, while one runs, asks for one more after it.
    void request();
    bool running() const { return thread_ != nullptr; }
    bool again_pending() const { return again_; }

signals:
    void started();
    // On the user-interface thread, after each run.
    void finished(const plotwell::ReviewCheckReport& report);

private:
    void start();
    void on_worker_done();

    SiteContext site_;
    PhotoCache* cache_ = nullptr;
    Runner runner_;
    QThread* thread_ = nullptr;
    bool again_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_; // guards report_ while the worker runs
    ReviewCheckReport report_;
    // The report's thumbnails, kept from one run to the next: after the
    // first, a change reaches the report without decoding a photo.
    ReportPhotoMemo report_photos_;
};

} // namespace plotwell
