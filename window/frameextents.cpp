/*
 * Turns an X11 property notification into frame margins in device-independent pixels. The event's
 * type, window, state and atom are tested first, so the property's value is fetched, a blocking
 * round trip to the server, only for a matching event. A failed test or reply gives nullopt.
 */
#include "window/frameextents.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

// The xcb library allocates replies with malloc and leaves them to the caller, so delete would be
// wrong here.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection)
{
    // Static, so the server is asked for the atom once and later events compare a number.
    static const xcb_atom_t atom = [connection] {
        static constexpr char kName[] = "_NET_FRAME_EXTENTS";
        const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

// The property holds left, right, top and bottom, in the screen's pixels.
std::optional<QMargins> ReadFrameExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom)
{
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Four 32-bit values make 16 bytes; a shorter or differently typed property is refused before
    // its values are read.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4 * 4)
        return std::nullopt;
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, hence the swapped middle indexes: 4, 5, 30, 6
    // becomes QMargins(4, 30, 5, 6).
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}

} // namespace

std::optional<QMargins> FrameExtentsSet(const QByteArray& eventType, const void* message, const QWindow& window)
{
    if (eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The mask drops the top bit, which marks events sent by another client.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || !x11)
        return std::nullopt;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    xcb_connection_t* connection = x11->connection();
    if (notify->window != window.winId() || notify->state != XCB_PROPERTY_NEW_VALUE ||
        notify->atom != FrameExtentsAtom(connection))
        return std::nullopt;
    const std::optional<QMargins> extents = ReadFrameExtents(connection, notify->window, notify->atom);
    if (!extents)
        return std::nullopt;
    // Rounded up, so that at a fractional scale the frame stays within the
    // place and size asked for.
    const qreal ratio = window.devicePixelRatio();
    // At a ratio of 1.5, 25 pixels give 16.67, so 17.
    const auto up = [ratio](int pixels) { return int(std::ceil(pixels / ratio)); };
    return QMargins(up(extents->left()), up(extents->top()), up(extents->right()), up(extents->bottom()));
}
