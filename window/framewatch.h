#pragma once

#include <functional>

#include <QMargins>

class QWidget;

// A window manager frames a top-level window as it maps it, and an X11 one
// tells the frame only then; Qt knows the frame by the window's first expose.
// Calls framed once, at that expose (at once, for a window exposed already),
// with the frame Qt knows: none on a bare X server, Qt's own decoration on
// Wayland. For a top-level widget that is being shown; the watch goes with
// the widget.
void WhenFramed(QWidget& window, std::function<void(const QMargins& frame)> framed);
