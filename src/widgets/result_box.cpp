#include "widgets/result_box.h"

#include <QPushButton>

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
