/*
 * ScreenFor picks a dialog's screen, RoomOnScreen bounds its client size by the frame, and
 * PlacedOnScreen turns the size chosen within that into a position.
 */
#include "window/onscreen.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

QPointer<QWidget>& TheMainWindow()
{
    // Turns null by itself when the window is destroyed, so MainWindow then returns none.
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QWidget* MainWindow()
{
    QWidget* window = TheMainWindow();
    return window && window->isVisible() ? window : nullptr;
}

void SetMainWindow(QWidget* window)
{
    TheMainWindow() = window;
}

QScreen* ScreenFor(const QWidget* owner)
{
    if (owner && owner->screen())
        return owner->screen();
    return QGuiApplication::primaryScreen();
}

QSize RoomOnScreen(const QScreen& screen, const QMargins& frame)
{
    return screen.availableGeometry().size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

QRect PlacedOnScreen(const QScreen& screen, QSize client, const QMargins& frame, const QWidget* owner)
{
    const QRect available = screen.availableGeometry();
    QRect outer(QPoint(), client.grownBy(frame));
    outer.moveCenter(owner ? owner->window()->frameGeometry().center() : available.center());
    // The max keeps clamp's upper bound from falling below its lower one: a frame 900 wide in an
    // area 800 wide starting at 0 gives 0, not -100.
    const QPoint last(std::max(available.left(), available.left() + available.width() - outer.width()),
                      std::max(available.top(), available.top() + available.height() - outer.height()));
    outer.moveTo(std::clamp(outer.left(), available.left(), last.x()),
                 std::clamp(outer.top(), available.top(), last.y()));
    return outer.marginsRemoved(frame);
}
