#pragma once
// Modal message boxes behind a seam, so tests can answer them.
// Every text is shown literally: never as rich text, '&' never a shortcut.

#include <QString>

class QWidget;

namespace plotwell {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes/no question; true for yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The real thing: QMessageBox with plain-text format.
class QtDialogs final : public Dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
};

// The process-wide real dialogs.
Dialogs& qt_dialogs();

} // namespace plotwell
