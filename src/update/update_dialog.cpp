/*
 * Builds the window that offers a newer version and wires its two buttons. The first overload
 * assembles title, patch notes and button row with the small helpers, shows the window without
 * blocking and returns it; the second supplies the desktop's own way of opening a link and drops
 * the pointer. Either button ends in close(), which also deletes the dialog. Being widget code, it
 * must run on the user-interface thread.
 */
#include <QDesktopServices>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "update/update_ui.h"

namespace plotwell {

namespace {

// The light theme's colour roles used here.
constexpr const char* kPrimary = "#2780e3";
constexpr const char* kSuccess = "#3fb618";
constexpr const char* kSecondary = "#6c757d";

// arg() replaces every %1 at once, so one colour serves background, border and hover background;
// only the border darkens under the pointer.
QString button_style(const char* colour) {
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %1;"
                          " border-radius: 4px; padding: 6px 14px; }"
                          "QPushButton:hover { background-color: %1; border-color: #222; }")
        .arg(QLatin1String(colour));
}

QPushButton* coloured_button(const QString& text, const char* colour, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(button_style(colour));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one by accident.
    button->setAutoDefault(false);
    return button;
}

QLabel* plain_label(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The default format guesses, and a text that looks like markup would be rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

} // namespace

QDialog* show_update_dialog(QWidget* window, const UpdateSettings& settings,
                            const std::string& version, const std::string& notes,
                            UrlOpener open_url) {
    auto* dialog = new QDialog(window);
    // Closing frees the dialog, so the returned pointer must not be used after that; a caller that
    // keeps it needs a QPointer. A non-null window also deletes the dialog, as its child.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->setWindowTitle(QStringLiteral("Update Available"));
    dialog->resize(500, 400);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QFont title_font(QStringLiteral("Helvetica"), 16, QFont::Bold);
    auto* title =
        plain_label(QStringLiteral("New Version Available: v") + QString::fromStdString(version),
                    title_font, dialog);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kPrimary)));
    title->setContentsMargins(0, 15, 0, 15);
    layout->addWidget(title);

    QFont heading_font(QStringLiteral("Helvetica"), 10, QFont::Bold);
    auto* heading = plain_label(QStringLiteral("Patch Notes:"), heading_font, dialog);
    heading->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(heading, 0, Qt::AlignLeft);

    QFont notes_font(QStringLiteral("Consolas"), 10);
    notes_font.setStyleHint(QFont::TypeWriter);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("patchNotes"));
    text->setFont(notes_font);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The explicit length keeps the text whole even when it holds a zero byte.
    text->setPlainText(QString::fromUtf8(notes.data(), static_cast<qsizetype>(notes.size())));
    text->setReadOnly(true);
    text->setMinimumHeight(QFontMetrics(notes_font).lineSpacing() * 10);
    auto* text_box = new QVBoxLayout;
    text_box->setContentsMargins(20, 5, 20, 5);
    text_box->addWidget(text);
    // Stretch 1 gives the notes the extra height when the window grows; title, heading and buttons
    // keep theirs.
    layout->addLayout(text_box, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 15, 20, 15);
    auto* ignore = coloured_button(QStringLiteral("Ignore"), kSecondary, dialog);
    auto* download = coloured_button(QStringLiteral("Download Update"), kSuccess, dialog);
    buttons->addWidget(ignore);
    buttons->addStretch(1);
    buttons->addWidget(download);
    layout->addLayout(buttons);

    QObject::connect(ignore, &QPushButton::clicked, dialog, &QDialog::close);
    // base_url has to end in '/', since nothing is inserted before the version: version 1.0.7
    // gives the base followed by 1.0.7/.
    const QUrl download_url(QString::fromStdString(settings.base_url + version + "/"));
    QObject::connect(download, &QPushButton::clicked, dialog,
                     [dialog, download_url, open_url = std::move(open_url)] {
                         // An empty opener is skipped, and the dialog still closes.
                         if (open_url)
                             open_url(download_url);
                         dialog->close();
                     });

    dialog->show();
    return dialog;
}

void show_update_dialog(QWidget* window, const UpdateSettings& settings, const std::string& version,
                        const std::string& notes) {
    show_update_dialog(window, settings, version, notes,
                       [](const QUrl& url) { QDesktopServices::openUrl(url); });
}

} // namespace plotwell
