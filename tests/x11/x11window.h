#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QString>

struct _XDisplay;

// What a desktop does to a program's top-level window, for tests that run
// the real program on their own X server: find it by title, capture what
// it shows, and ask it to close as the close button does.
class X11Display {
public:
    explicit X11Display(const QString& name);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The first viewable window with this title, 0 if there is none.
    unsigned long FindWindow(const QString& title) const;
    // Waits up to timeoutMs for such a window.
    unsigned long WaitForWindow(const QString& title, int timeoutMs) const;
    QImage Capture(unsigned long window) const;
    // The window with the frame a window manager put round it, in screen pixels.
    QRect Frame(unsigned long window) const;
    // The names of the atoms an atom-list property holds (_NET_WM_ALLOWED_ACTIONS).
    QStringList Atoms(unsigned long window, const char* property) const;
    // The numbers a property of 32-bit items holds (WM_TRANSIENT_FOR, WM_NORMAL_HINTS, _MOTIF_WM_HINTS).
    QList<unsigned long> Numbers(unsigned long window, const char* property) const;
    void Close(unsigned long window) const;

private:
    QString Title(unsigned long window) const;
    unsigned long Search(unsigned long window, const QString& title) const;

    _XDisplay* display_;
};
