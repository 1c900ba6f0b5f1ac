#include "widgets/result_box.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace plotwell {

ResultBox::ResultBox(const RunSummary& summary, QWidget* parent) : QMessageBox(parent) {
    setIcon(summary.failed    ? QMessageBox::Critical
            : summary.warning ? QMessageBox::Warning
                              : QMessageBox::Information);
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

ResultBox::ResultBox(const RunSummary& summary, std::function<bool(const QUrl&)> open_url,
                     std::function<void(const QString&)> report_failure, QWidget* parent)
    : ResultBox(summary, parent) {
    const auto opener = [open_url, report_failure](const QString& path, const QString& what) {
        return [open_url, report_failure, path, what] {
            if (open_url && !open_url(QUrl::fromLocalFile(path)) && report_failure)
                report_failure(QStringLiteral("Could not open the %1: no program of the "
                                              "desktop opened %2")
                                   .arg(what, path));
        };
    };
    if (!summary.report_path.isEmpty())
        add_action(QStringLiteral("Open Report"), opener(summary.report_path, "report"))
            ->setObjectName("open_report_button");
    if (!summary.folder_path.isEmpty())
        add_action(QStringLiteral("Open Folder"), opener(summary.folder_path, "folder"))
            ->setObjectName("open_folder_button");
    for (const SummaryAction& action : summary.actions)
        add_closing_action(action.text, action.run)->setObjectName(action.object_name);
}

int ResultBox::details_height(const QScreen* screen, int line_spacing) {
    const int preferred = line_spacing * 18 + 12;
    if (!screen)
        return preferred;
    return std::min(preferred, screen->availableGeometry().height() / 2);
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
        grid->addItem(
            new QSpacerItem(minimum_width(screen()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    // Error lines hold long paths: each stays on one line and the details
    // scroll sideways instead.
    if (auto* details = findChild<QTextEdit*>()) {
        details->setLineWrapMode(QTextEdit::NoWrap);
        details->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tall enough to read the failed items and findings without
        // scrolling through a slit.
        details->setMinimumHeight(details_height(screen(), details->fontMetrics().lineSpacing()));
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

QPushButton* ResultBox::add_closing_action(const QString& text, std::function<void()> action) {
    QPushButton* button = addButton(text, QMessageBox::ActionRole);
    // The box closes as for any of its buttons; the action waits for the
    // event loop, so that a window it opens is not kept from input by the
    // modal box still on show.
    connect(button, &QPushButton::clicked, qApp, [action = std::move(action)] {
        if (action)
            QTimer::singleShot(0, qApp, action);
    });
    return button;
}

} // namespace plotwell
