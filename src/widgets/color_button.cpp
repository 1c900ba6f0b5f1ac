/*
 * Keeps a push button's style sheet in step with its role and variant: the constructor and
 * setVariant both end in restyle, which builds the whole sheet anew. Pointer events go to the base
 * class first and are then reported as signals.
 */
#include "widgets/color_button.h"

namespace plotwell {

ColorButton::ColorButton(const QString& text, ColorRole role, Variant variant, QWidget* parent)
    : QPushButton(literal_mnemonic(text), parent), role_(role), variant_(variant) {
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void ColorButton::setVariant(Variant variant) {
    // An unchanged variant spares Qt from restyling the widget.
    if (variant == variant_)
        return;
    variant_ = variant;
    restyle();
}

QString ColorButton::literalText() const {
    QString t = text();
    // "Save && Exit" gives "Save & Exit".
    t.replace("&&", "&");
    return t;
}

void ColorButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    emit pointerEntered();
}

void ColorButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    emit pointerLeft();
}

void ColorButton::restyle() {
    const QColor c = role_color(role_);
    const QString base = c.name();
    // A factor of 115 divides the brightness by 1.15, leaving about 87%.
    const QString dark = c.darker(115).name();
    QString css;
    if (variant_ == Variant::Solid) {
        // The focus border is one pixel thicker and the padding one smaller (1 + 5 = 2 + 4), so
        // the button keeps its size. Among equally specific rules the later one wins, so the
        // disabled rule has to stay last.
        css = QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                             " border-radius: 4px; padding: 5px 12px; }"
                             "QPushButton:hover { background: %2; border-color: %2; }"
                             "QPushButton:pressed { background: %2; }"
                             "QPushButton:focus { border: 2px solid #212529; padding: 4px 11px; }"
                             "QPushButton:disabled { background: #ced4da; border-color: #ced4da; }")
                  .arg(base, dark);
    } else {
        // There is no hover rule here: the outline fills only while pressed.
        css =
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                           " border-radius: 4px; padding: 5px 12px; }"
                           "QPushButton:pressed { background: %1; color: white; }"
                           "QPushButton:focus { border: 2px solid #212529; padding: 4px 11px; }"
                           "QPushButton:disabled { color: #adb5bd; border-color: #ced4da; }")
                .arg(base);
    }
    setStyleSheet(css);
}

} // namespace plotwell
