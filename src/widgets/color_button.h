#pragma once
// A push button coloured by a theme role, solid or outline; the variant can
// change at any time. Reports the pointer entering and leaving it.

#include <QPushButton>

#include "widgets/theme.h"

namespace plotwell {

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    enum class Variant { Solid, Outline };

    // `text` is shown literally ('&' included).
    ColorButton(const QString& text, ColorRole role, Variant variant, QWidget* parent = nullptr);

    ColorRole role() const { return role_; }
    Variant variant() const { return variant_; }
    void setVariant(Variant variant);
    // The text as shown, without the doubled '&'.
    QString literalText() const;

signals:
    void pointerEntered();
    void pointerLeft();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle();
    ColorRole role_;
    Variant variant_;
};

} // namespace plotwell
