/*
 * Sets the application-wide look and supplies the colours, fonts and small helpers that widgets
 * use. apply_light_theme() takes its highlight and placeholder colours from role_color() and
 * grey_text_color(), so a widget that paints with those two matches the palette. A property on the
 * application object marks the theme as applied.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QWidget>

namespace plotwell {

QColor role_color(ColorRole role) {
    switch (role) {
    case ColorRole::Primary:
        return QColor(0x45, 0x82, 0xec);
    case ColorRole::Secondary:
        return QColor(0x86, 0x8e, 0x96);
    case ColorRole::Success:
        return QColor(0x02, 0xb8, 0x75);
    case ColorRole::Info:
        return QColor(0x17, 0xa2, 0xb8);
    case ColorRole::Danger:
        return QColor(0xd9, 0x53, 0x4f);
    }
    // Reached only by a value outside the enumerators, since each of them returns inside the
    // switch.
    return QColor(Qt::black);
}

QColor grey_text_color() {
    return QColor(0x6c, 0x75, 0x7d);
}

void apply_light_theme() {
    QFont::insertSubstitutions("Helvetica", {"Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Consolas", {"Liberation Mono", "DejaVu Sans Mono"});
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The cast gives null without an application object or with a plain QCoreApplication; the font
    // substitutions above need neither and are set in any case.
    if (!app || app->property("plotwell_theme").toBool())
        return;
    app->setProperty("plotwell_theme", true);
    // create() returns null for a style it does not know, and the current style then stays.
    // setStyle() takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create("Fusion"))
        QApplication::setStyle(fusion);
    QPalette p;
    const QColor window(0xff, 0xff, 0xff);
    const QColor text(0x34, 0x3a, 0x40);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::AlternateBase, QColor(0xf8, 0xf9, 0xfa));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xf8, 0xf9, 0xfa));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, role_color(ColorRole::Primary));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, grey_text_color());
    p.setColor(QPalette::Mid, QColor(0xce, 0xd4, 0xda));
    // setColor() without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xad, 0xb5, 0xbd));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xad, 0xb5, 0xbd));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xad, 0xb5, 0xbd));
    QApplication::setPalette(p);
    QApplication::setFont(ui_font("Helvetica", 10));
}

QFont ui_font(const QString& family, int point_size, bool bold) {
    QFont f(family, point_size);
    f.setBold(bold);
    return f;
}

// "A & B" becomes "A && B", which Qt draws with a single '&'. Apply it once per text: a second
// pass would double the markers again.
QString literal_mnemonic(const QString& text) {
    QString out = text;
    out.replace('&', "&&");
    return out;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void resize_to_screen(QWidget* window, QSize preferred, const QWidget* screen_of) {
    // boundedTo() limits width and height separately: a preferred 1200x900 on an available
    // 1000x1200 becomes 900x900. Without a screen the preferred size is used as it is.
    const QScreen* screen = (screen_of ? screen_of : window)->screen();
    if (screen)
        preferred = preferred.boundedTo(screen->availableGeometry().size() * 0.9);
    window->resize(preferred);
}

} // namespace plotwell
