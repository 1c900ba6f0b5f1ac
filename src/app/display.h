#pragma once
// Whether a graphical session can be opened. Qt aborts inside QApplication
// when it cannot connect to a display, so this is decided beforehand.

namespace plotwell {

// True when QT_QPA_PLATFORM is set, when WAYLAND_DISPLAY is set, or when
// DISPLAY names an X server that accepts a connection.
bool display_available();

} // namespace plotwell
