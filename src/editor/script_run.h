#pragma once
// Runs the site script on a worker thread while a modal progress dialog shows
// the current phase and the items done. The dialog cannot be dismissed.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include "base/console.h"
#include "script/site_script.h"

class QThread;
class QTimer;
class QWidget;

namespace plotwell {

class ScriptRun : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(const std::filesystem::path&, const ScriptOptions&)>;

    ScriptRun(QWidget* window, Runner runner, std::filesystem::path base_dir, LineSink out);
    // Waits for the worker if it still runs.
    ~ScriptRun() override;

    void start();
    QProgressDialog* dialog() const { return dialog_; }

signals:
    // On the user-interface thread, after the worker has ended and the
    // progress dialog is closed.
    void finished(bool ok, const QString& error);

private:
    void show_progress();
    void on_worker_done();

    Runner runner_;
    std::filesystem::path base_dir_;
    LineSink out_;
    QPointer<QProgressDialog> dialog_;
    QThread* thread_ = nullptr;
    QTimer* poll_ = nullptr;
    std::atomic<int> phase_{-1};
    std::atomic<std::size_t> done_{0};
    bool ok_ = false;
    QString error_;
};

} // namespace plotwell
