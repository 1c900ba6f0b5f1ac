#include "widgets/result_box.h"

#include <algorithm>

#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTextEdit>
#include <QUrl>


namespace plotwell {

ResultBox::ResultBox(const RunSummary& summary, QWidget* parent) : QMessageBox(parent) {
    setIcon(summary.failed ? QMessageBox::Critical : QMessageBox::Information);
    setWindowTitle(summary.title);
    setTextFormat(Qt::PlainText);
    setText(summary.text);
    if (!summary.informative.isEmpty())
        setInformativeText(summary.informative);
    if (!summary.details.isEmpty())
        setDetailedText(summary.details);
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
    keep_readable_width();
}

ResultBox::ResultBox(const RunSummary& summary, std::function<void(const QUrl&)> open_url,
                     QWidget* parent)
    : ResultBox(summary, parent) {
    if (!summary.report_path.isEmpty())
        add_action(QStringLiteral("Open Report"),
                   [open_url, url = QUrl::fromLocalFile(summary.report_path)] { open_url(url); });
    if (!summary.folder_path.isEmpty())
        add_action(QStringLiteral("Open Folder"),
                   [open_url, url = QUrl::fromLocalFile(summary.folder_path)] { open_url(url); });
}

int ResultBox::minimum_width(const QScreen* screen) {
    constexpr int preferred = 520;
    if (!screen)
        return preferred;
    return std::min(preferred, screen->availableGeometry().width() * 9 / 10);
}

void ResultBox::keep_readable_width() {
    // The box sizes itself to its texts when shown; a spacer across the
    // bottom of its grid keeps it from becoming narrower than this.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addItem(new QSpacerItem(minimum_width(screen()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Error lines hold long paths: each stays on one line and the details
    // scroll sideways instead.
    if (auto* details = findChild<QTextEdit*>()) {
        details->setLineWrapMode(QTextEdit::NoWrap);
        details->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

QPushButton* ResultBox::add_action(const QString& text, std::function<void()> action) {
    QPushButton* button = addButton(text, QMessageBox::ActionRole);
    // An action-role button would close the box; run the action and keep it.
    disconnect(button, &QPushButton::clicked, nullptr, nullptr);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace plotwell
