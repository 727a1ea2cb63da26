#pragma once

#include <optional>

#include <QByteArray>
#include <QMargins>
#include <QWindow>

// An X11 window manager frames a top-level window after it is mapped and
// then tells the frame's extents in the window's _NET_FRAME_EXTENTS
// property. For a native event of the window (QWidget::nativeEvent), the
// extents in the window's device-independent pixels when the event reports
// that property set; nothing for any other event or window system.
std::optional<QMargins> FrameExtentsSet(const QByteArray& eventType, const void* message, const QWindow& window);
