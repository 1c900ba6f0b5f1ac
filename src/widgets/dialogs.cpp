/*
 * Shows the program's message boxes with Qt and gives the base class its fallbacks. The simple
 * boxes go through show_box, which blocks in a nested event loop until the user answers;
 * save_question and run_result build their own. The fallbacks for warnings and run results call
 * other virtual methods, so an implementation with only the required overrides still receives
 * those texts.
 */
#include "widgets/dialogs.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace plotwell {

namespace {
int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    // Keeps a text that looks like markup from being rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    return box.exec();
}
} // namespace

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

// Closing the box or pressing Escape also gives false, as only Yes counts.
bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    return show_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

Dialogs::SaveChoice QtDialogs::save_question(QWidget* parent, const QString& title,
                                             const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    // Cancel and any other way of closing land here, so the caller is told neither to save nor to
    // discard.
    default:
        return SaveChoice::Cancel;
    }
}

void QtDialogs::run_result(QWidget* parent, const RunSummary& summary) {
    // The failure callback is made before the box exists, so it captures this pointer by
    // reference; once a button can be pressed it holds the box, which becomes the parent of the
    // error box.
    ResultBox* shown = nullptr;
    ResultBox box(
        summary, [this](const QUrl& url) { return open_url(url); },
        [this, &shown](const QString& text) { error(shown, "Error", text); }, parent);
    shown = &box;
    box.exec();
}

bool Dialogs::open_url(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void Dialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    information(parent, title, text);
}

Dialogs::SaveChoice Dialogs::save_question(QWidget*, const QString&, const QString&) {
    return SaveChoice::Cancel;
}

void Dialogs::run_result(QWidget* parent, const RunSummary& summary) {
    // failed wins over warning when both are set. Only title and text are used; the summary's
    // paths and actions are not offered.
    if (summary.failed)
        error(parent, summary.title, summary.text);
    else if (summary.warning)
        warning(parent, summary.title, summary.text);
    else
        information(parent, summary.title, summary.text);
}

Dialogs& qt_dialogs() {
    // Built on the first call and kept until the process exits.
    static QtDialogs dialogs;
    return dialogs;
}

} // namespace plotwell
