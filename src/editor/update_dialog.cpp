/*
 * Builds the update window in code, top to bottom: title, patch notes, then the two buttons. One
 * overload does the work and takes the function that opens the link; the other passes in the
 * desktop's browser. Both buttons close the window, and closing it by any route deletes it.
 */
#include <QDesktopServices>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "editor/update_ui.h"
#include "widgets/color_button.h"
#include "widgets/theme.h"

namespace plotwell {

// Returns at once with the dialog already shown. An empty `open_url` is allowed: the download
// button then just closes the dialog.
QDialog* show_update_dialog(QWidget* window, const UpdateSettings& settings,
                            const std::string& version, const std::string& notes,
                            UrlOpener open_url) {
    auto* dialog = new QDialog(window);
    // Closing destroys the dialog, so a caller that keeps the returned pointer needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->setWindowTitle(QStringLiteral("Update Available"));
    dialog->resize(500, 400);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = plain_label(
        QStringLiteral("New Version Available: v") + QString::fromStdString(version), dialog);
    title->setFont(ui_font(QStringLiteral("Helvetica"), 16, true));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(role_color(ColorRole::Primary).name()));
    layout->addSpacing(15);
    layout->addWidget(title);
    layout->addSpacing(15);

    auto* heading = plain_label(QStringLiteral("Patch Notes:"), dialog);
    heading->setFont(ui_font(QStringLiteral("Helvetica"), 10, true));
    heading->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(heading, 0, Qt::AlignLeft);

    QFont notes_font = ui_font(QStringLiteral("Consolas"), 10);
    // Lets Qt fall back to another typewriter-style font where Consolas is not installed.
    notes_font.setStyleHint(QFont::TypeWriter);
    auto* text = new QPlainTextEdit(dialog);
    text->setFont(notes_font);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Set as plain text, so markup in the notes appears literally.
    text->setPlainText(QString::fromUtf8(notes.data(), static_cast<qsizetype>(notes.size())));
    text->setReadOnly(true);
    // Room for about ten lines of notes; the stretch factor below gives this box the spare height
    // when the dialog grows.
    text->setMinimumHeight(QFontMetrics(notes_font).lineSpacing() * 10);
    auto* text_box = new QVBoxLayout;
    text_box->setContentsMargins(20, 5, 20, 5);
    text_box->addWidget(text);
    layout->addLayout(text_box, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 15, 20, 15);
    auto* ignore = new ColorButton(QStringLiteral("Ignore"), ColorRole::Secondary,
                                   ColorButton::Variant::Solid, dialog);
    auto* download = new ColorButton(QStringLiteral("Download Update"), ColorRole::Success,
                                     ColorButton::Variant::Solid, dialog);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press one of them.
    for (auto* button : {ignore, download})
        button->setAutoDefault(false);
    buttons->addWidget(ignore);
    buttons->addStretch(1);
    buttons->addWidget(download);
    layout->addLayout(buttons);

    QObject::connect(ignore, &ColorButton::clicked, dialog, &QDialog::close);
    // Nothing is put between the two parts, so the base must end in its own separator: "files/"
    // and "1.2" give "files/1.2/".
    const QUrl download_url(QString::fromStdString(settings.base_url + version + "/"));
    // The address and the opener are captured by value because the click comes after this function
    // has returned and `settings` may be gone.
    QObject::connect(download, &ColorButton::clicked, dialog,
                     [dialog, download_url, open_url = std::move(open_url)] {
                         if (open_url)
                             open_url(download_url);
                         dialog->close();
                     });

    dialog->show();
    return dialog;
}

void show_update_dialog(QWidget* window, const UpdateSettings& settings, const std::string& version,
                        const std::string& notes) {
    // The fifth argument selects the overload above, so this is no recursion.
    show_update_dialog(window, settings, version, notes,
                       [](const QUrl& url) { QDesktopServices::openUrl(url); });
}

} // namespace plotwell
