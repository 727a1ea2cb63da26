#pragma once

#include <QMargins>
#include <QRect>
#include <QShowEvent>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include "window/framewatch.h"

class QScreen;

// The window a box or dialog of the program belongs to and opens over: the
// main form's window while it is shown, else none (the program has not
// started yet, or has ended). Right after a dialog closes no window is
// active, so the active window cannot tell. The application object sets it
// when it creates the main form.
QWidget* MainWindow();
void SetMainWindow(QWidget* window);

// The screen a dialog over owner opens on: the owner's, else the primary one.
QScreen* ScreenFor(const QWidget* owner);

// The largest client size whose frame fits the screen's available area.
QSize RoomOnScreen(const QScreen& screen, const QMargins& frame);

// The client area of a window of the given client size and frame, with the
// frame centred over the owner's frame (else on the screen's middle) and
// kept within the screen's available area.
QRect PlacedOnScreen(const QScreen& screen, QSize client, const QMargins& frame, const QWidget* owner);

// A dialog that keeps its frame on the screen, over the window it belongs
// to, at any scale. Qt places a dialog by its own guess of the frame, which
// may be a title bar's height off, so it is sized and placed when shown, with
// the frame Qt knows (Wayland's, drawn by Qt), and again once the window
// manager has framed it (X11). Fitted(room) gives the client size the dialog
// takes in room.
template <class Dialog>
class OnScreen : public Dialog {
public:
    using Dialog::Dialog;

protected:
    virtual QSize Fitted(QSize room) = 0;

    void showEvent(QShowEvent* event) override
    {
        Dialog::showEvent(event);
        Place(this->windowHandle() ? this->windowHandle()->frameMargins() : QMargins());
        if (!watched_)
            WhenFramed(*this, [this](const QMargins& frame) { Place(frame); });
        watched_ = true;
    }
    QScreen& Screen() const { return *ScreenFor(this->parentWidget()); }

private:
    void Place(const QMargins& frame)
    {
        const QSize client = Fitted(RoomOnScreen(Screen(), frame));
        this->setGeometry(PlacedOnScreen(Screen(), client, frame, this->parentWidget()));
    }

    bool watched_ = false;
};
