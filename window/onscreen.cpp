#include "window/onscreen.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "window/application.h"
#include "window/forms.h"

QWidget* MainWindow()
{
    TForm* form = Application ? Application->GetMainForm() : nullptr;
    QWidget* window = form ? form->GetWindow() : nullptr;
    return window && window->isVisible() ? window : nullptr;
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
    const QPoint last(std::max(available.left(), available.left() + available.width() - outer.width()),
                      std::max(available.top(), available.top() + available.height() - outer.height()));
    outer.moveTo(std::clamp(outer.left(), available.left(), last.x()),
                 std::clamp(outer.top(), available.top(), last.y()));
    return outer.marginsRemoved(frame);
}
