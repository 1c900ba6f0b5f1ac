#pragma once
// Modal message boxes behind a seam, so tests can answer them.
// Every text is shown literally: never as rich text, '&' never a shortcut.

#include <QString>

#include "widgets/result_box.h"

class QUrl;
class QWidget;

namespace plotwell {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes/no question; true for yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning. Without an override it is shown as information.
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    // Save / Discard / Cancel, asked before edits would be lost. Without an
    // override: Cancel, so nothing is lost by a seam that cannot ask.
    enum class SaveChoice { Save, Discard, Cancel };
    virtual SaveChoice save_question(QWidget* parent, const QString& title, const QString& text);
    // The box that ends a run of the site script. Without an override it is
    // an information box (a warning box when items failed, an error box when
    // the run failed) of title and text.
    virtual void run_result(QWidget* parent, const RunSummary& summary);
    // Opens a file or folder in the program the desktop uses for it; false
    // when the desktop could not.
    virtual bool open_url(const QUrl& url);
};

// The real thing: QMessageBox with plain-text format.
class QtDialogs final : public Dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    // No is the default answer, so Enter never confirms by accident.
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    // Save is the default answer; Escape cancels.
    SaveChoice save_question(QWidget* parent, const QString& title, const QString& text) override;
    void run_result(QWidget* parent, const RunSummary& summary) override;
};

// The process-wide real dialogs.
Dialogs& qt_dialogs();

} // namespace plotwell
