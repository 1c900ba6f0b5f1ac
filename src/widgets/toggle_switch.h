#pragma once
// A round toggle switch with an optional label to its right. The program can
// set it (setChecked) without running its command: commands connect to
// clicked(), which only a user's click emits.

#include <QAbstractButton>

#include "widgets/theme.h"

namespace plotwell {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    // `text` is shown literally ('&' included).
    explicit ToggleSwitch(const QString& text = {}, ColorRole role = ColorRole::Primary,
                          QWidget* parent = nullptr);

    QString literalText() const;
    ColorRole role() const { return role_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ColorRole role_;
};

} // namespace plotwell
