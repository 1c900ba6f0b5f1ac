#pragma once
// The editor's light theme: colour roles, fonts and literal texts.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QLabel;

class QWidget;

namespace plotwell {

enum class ColorRole { Primary, Secondary, Success, Info, Danger };

QColor role_color(ColorRole role);
QColor grey_text_color();

// Light palette, Fusion style and the font substitutions for "Helvetica" and
// "Consolas". Safe to call more than once; needs a QApplication.
void apply_light_theme();

// A font by family and point size ("Helvetica", 10, bold).
QFont ui_font(const QString& family, int point_size, bool bold = false);

// A button or check-box text shown literally: '&' is not a shortcut marker.
QString literal_mnemonic(const QString& text);

// Resizes the window to `preferred`, or to at most 90% of the screen it is
// on (that of `screen_of` when given) where the screen has less room.
void resize_to_screen(QWidget* window, QSize preferred, const QWidget* screen_of = nullptr);

// A label that shows `text` literally, never as rich text.
QLabel* plain_label(const QString& text, QWidget* parent = nullptr);

} // namespace plotwell
