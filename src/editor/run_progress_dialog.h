#pragma once
// The modal dialog on show while the site script runs: the phase, a bar with
// the items done of the phase's total (busy while the total is not known),
// the folder in hand, the time since the start and a "Stop" button. It cannot
// be dismissed while the run lasts; Stop asks the run to end after the item
// in hand.

#include <QDialog>
#include <QElapsedTimer>

#include "script/run_options.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace plotwell {

class ElidedLabel;

class RunProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit RunProgressDialog(QWidget* parent);

    // Shows where the run stands; `started` is false before the first report.
    void show_progress(const RunProgress& progress, bool started);
    // Lets the dialog close (once the run has ended).
    void allow_close() { closable_ = true; }

    QString phase_text() const;
    QString count_text() const;
    QString folder_text() const;
    QString elapsed_text() const;
    QProgressBar* bar() const { return bar_; }
    QPushButton* stop_button() const { return stop_; }

signals:
    void stopRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* phase_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* count_ = nullptr;
    ElidedLabel* folder_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QPushButton* stop_ = nullptr;
    QElapsedTimer clock_;
    bool closable_ = false;
};

// The phase's headline ("Creating folders", ...) and how its items are
// counted ("folders created", ...).
QString phase_title(ScriptPhase phase);
QString phase_items(ScriptPhase phase);

} // namespace plotwell
