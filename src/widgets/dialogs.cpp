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

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    return show_box(parent, QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::run_result(QWidget* parent, const RunSummary& summary) {
    ResultBox box(summary, [this](const QUrl& url) { open_url(url); }, parent);
    box.exec();
}

void Dialogs::open_url(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void Dialogs::run_result(QWidget* parent, const RunSummary& summary) {
    if (summary.failed)
        error(parent, summary.title, summary.text);
    else
        information(parent, summary.title, summary.text);
}

Dialogs& qt_dialogs() {
    static QtDialogs dialogs;
    return dialogs;
}

} // namespace plotwell
