/*
 * Paints a checkable button as a rounded track with a knob at its left or right end and an
 * optional label beside it. QAbstractButton keeps the checked state and handles the clicks;
 * paintEvent() only reads that state, with the enabled and focus states, to pick colours and
 * positions. The size hint and the painting share the track constants and literalText(), so a
 * change to the drawn geometry has to be made in both.
 */
#include "widgets/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

namespace plotwell {

namespace {
constexpr int kTrackW = 34;
constexpr int kTrackH = 18;
constexpr int kGap = 8;
} // namespace

ToggleSwitch::ToggleSwitch(const QString& text, ColorRole role, QWidget* parent)
    : QAbstractButton(parent), role_(role) {
    setCheckable(true);
    // Stored with each '&' doubled so that the base class makes no keyboard shortcut from it;
    // literalText() undoes this for measuring and drawing.
    setText(literal_mnemonic(text));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QString ToggleSwitch::literalText() const {
    QString t = text();
    t.replace("&&", "&");
    return t;
}

QSize ToggleSwitch::sizeHint() const {
    const QFontMetrics fm(font());
    // The 4 extra pixels leave 2 on either side of the track for its border and the focus ring:
    // without a text the hint is 38 wide.
    int w = kTrackW + 4;
    if (!text().isEmpty())
        w += kGap + fm.horizontalAdvance(literalText());
    return QSize(w, std::max(kTrackH + 4, fm.height() + 4));
}

bool ToggleSwitch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(2, (height() - kTrackH) / 2.0, kTrackW, kTrackH);
    const QColor on = role_color(role_);
    const QColor off(0xad, 0xb5, 0xbd);
    const bool enabled = isEnabled();
    QColor fill = isChecked() ? on : QColor(Qt::white);
    QColor border = isChecked() ? on : off;
    if (!enabled) {
        fill = isChecked() ? on.lighter(160) : QColor(0xe9, 0xec, 0xef);
        border = QColor(0xce, 0xd4, 0xda);
    }
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(track, kTrackH / 2.0, kTrackH / 2.0);
    if (hasFocus()) {
        // Keyboard focus: a dark ring around the track.
        p.setPen(QPen(QColor(0x21, 0x25, 0x29), 1.5));
        p.setBrush(Qt::NoBrush);
        // The radius grows by the same 1.5 as the rectangle, which keeps the ring parallel to the
        // track's round ends.
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kTrackH / 2.0 + 1.5,
                          kTrackH / 2.0 + 1.5);
    }
    // The knob is 12 across and sits 3 inside the track, which spans x from 2 to 36: its left edge
    // is at 5 when off and at 21 (36 - 3 - 12) when on.
    const double d = kTrackH - 6;
    const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(Qt::white) : (enabled ? off : QColor(0xce, 0xd4, 0xda)));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (!text().isEmpty()) {
        p.setPen(enabled ? palette().color(QPalette::WindowText)
                         : palette().color(QPalette::Disabled, QPalette::WindowText));
        // Starts at 36 + 8 = 44; the hinted width is 46 plus the text, so 2 pixels remain to its
        // right.
        const QRect textRect(int(track.right()) + kGap, 0, width() - int(track.right()) - kGap,
                             height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, literalText());
    }
}

} // namespace plotwell
