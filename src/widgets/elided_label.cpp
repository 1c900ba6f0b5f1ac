/*
 * Paints one line of text, cut to the current width at each repaint, and keeps the tooltip in
 * step. Text, elide mode and width all decide whether the text is cut, so a change of any of them
 * leads to update_tooltip.
 */
#include "widgets/elided_label.h"

#include <QPainter>

namespace plotwell {

namespace {
constexpr int kMinimumChars = 4;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QFrame(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    update_tooltip();
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    update_tooltip();
    // The size hints depend on the text, so the layout has to ask for them again.
    updateGeometry();
    update();
}

void ElidedLabel::setPreferredChars(int chars) {
    preferred_chars_ = chars;
    updateGeometry();
}

// The size hints ignore the mode, so a repaint is enough.
void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    mode_ = mode;
    update_tooltip();
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, mode_, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // With text 100 pixels wide, digits of 7 and 20 preferred characters: max(100, 140) + 2 = 142.
    const int w = std::max(fm.horizontalAdvance(text_),
                           fm.horizontalAdvance(QLatin1Char('0')) * preferred_chars_);
    return QSize(w + 2, fm.height() + 2);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // A short text asks for no more than itself: 15 pixels against 4 * 7 = 28 gives 15 + 2 = 17.
    const int w = std::min(fm.horizontalAdvance(text_),
                           fm.horizontalAdvance(QLatin1Char('0')) * kMinimumChars);
    return QSize(w + 2, fm.height() + 2);
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    update_tooltip();
}

void ElidedLabel::update_tooltip() {
    // An empty tooltip shows nothing.
    setToolTip(isElided() ? text_ : QString());
}

} // namespace plotwell
