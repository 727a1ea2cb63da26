/*
 * Looks at and acts on another program's windows through a separate Xlib connection. FindWindow
 * searches the tree from the root by the titles Title reads, WaitForWindow polls it, and the id
 * found goes to the other calls. An id can go stale between calls, so a failed request gives an
 * empty result instead of ending the test. Frame, Atoms, Numbers and Close need a display that
 * opened.
 */
#include "x11window.h"

#include <QDeadlineTimer>
#include <QThread>

// Xlib's macros (Bool, Status, None) clash with Qt's names: included last.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// A window the tests look at may go while they look (a dialog closing as its
// tree is searched): Xlib's own handler would end the test at that.
int IgnoreVanishedWindows(Display*, XErrorEvent* error)
{
    if (error->error_code != BadWindow)
        qWarning("X error %d, request %d", error->error_code, error->request_code);
    // Xlib ignores this value; the failed call itself reports the error, by returning zero for
    // instance.
    return 0;
}

} // namespace

X11Display::X11Display(const QString& name) : display_(XOpenDisplay(name.toLocal8Bit().constData()))
{
    // The handler holds for the whole process, not just this connection, and stays set after the
    // object is gone.
    XSetErrorHandler(IgnoreVanishedWindows);
}

X11Display::~X11Display()
{
    if (display_)
        XCloseDisplay(display_);
}

// Qt writes the title as UTF-8 in _NET_WM_NAME.
QString X11Display::Title(unsigned long window) const
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    // The length counts 32-bit units, so at most 4096 bytes of title are read. A window without
    // the property leaves data null.
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) !=
            Success || !data)
        return {};
    const QString title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    XFree(data);
    return title;
}

unsigned long X11Display::Search(unsigned long window, const QString& title) const
{
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped, so a hidden window with the right
    // title is passed over and its children are searched.
    if (Title(window) == title && XGetWindowAttributes(display_, window, &attributes) &&
        attributes.map_state == IsViewable)
        return window;
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count)) {
        // XQueryTree lists children from the bottom of the stack up, so among equal titles the
        // lowest branch wins.
        for (unsigned i = 0; i < count && !found; ++i)
            found = Search(children[i], title);
        XFree(children);
    }
    return found;
}

unsigned long X11Display::FindWindow(const QString& title) const
{
    return display_ ? Search(DefaultRootWindow(display_), title) : 0;
}

unsigned long X11Display::WaitForWindow(const QString& title, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    unsigned long window = 0;
    // The search comes before the deadline check, so a timeout of 0 still looks once; -1 waits
    // without end.
    while (!(window = FindWindow(title)) && !deadline.hasExpired())
        QThread::msleep(50);
    return window;
}

QImage X11Display::Capture(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes))
        return {};
    // The server refuses a window that is unmapped or reaches off the screen; the result is then
    // null.
    XImage* shot = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!shot)
        return {};
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            // The shifts presume eight bits a channel with red on top: 0x336699 gives 0x33, 0x66
            // and 0x99.
            image.setPixel(x, y, qRgb((pixel & shot->red_mask) >> 16, (pixel & shot->green_mask) >> 8,
                                      pixel & shot->blue_mask));
        }
    XDestroyImage(shot);
    return image;
}

QRect X11Display::Frame(unsigned long window) const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Up to the child of the root: the window manager's frame, or the window itself.
    while (XQueryTree(display_, window, &root, &parent, &children, &count)) {
        XFree(children);
        // The root itself has no parent, which is reported as 0.
        if (parent == root || parent == 0)
            break;
        window = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return {};
    // The position is relative to the parent, here the root. Width leaves out the border: 800 with
    // a border of 1 gives 802.
    return {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
            attributes.height + 2 * attributes.border_width};
}

QStringList X11Display::Atoms(unsigned long window, const char* property) const
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    QStringList names;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1024, False, XA_ATOM, &type,
                           &format, &count, &after, &data) != Success || !data)
        return names;
    for (unsigned long i = 0; i < count; ++i)
        if (char* name = XGetAtomName(display_, reinterpret_cast<Atom*>(data)[i])) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    XFree(data);
    return names;
}

QList<unsigned long> X11Display::Numbers(unsigned long window, const char* property) const
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    QList<unsigned long> numbers;
    // Any type is accepted, since these properties differ in theirs; items of 8 or 16 bits give an
    // empty list.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success || !data)
        return numbers;
    // Xlib hands out 32-bit items as longs.
    if (format == 32)
        for (unsigned long i = 0; i < count; ++i)
            numbers << static_cast<unsigned long>(reinterpret_cast<long*>(data)[i]);
    XFree(data);
    return numbers;
}

void X11Display::Close(unsigned long window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which may
    // decline to close.
    XSendEvent(display_, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; without the flush it could sit unsent while the test
    // waits.
    XFlush(display_);
}
