#pragma once

#include <functional>

class QObject;
class TComponent;

// The value of an event property such as OnClick: a handler of the form,
// bound by name when the form description is read.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    TNotifyEvent(QObject* receiver, int methodIndex) : receiver_(receiver), methodIndex_(methodIndex) {}

    // Calls the handler with the component that fired the event, inside the
    // platform's guard. Does nothing when no handler is bound. When the
    // handler fails, beforeShowing runs before the failure's box opens: the
    // box takes the mouse and the keyboard, so a control held down must let
    // go of them first.
    void operator()(TComponent* sender, const std::function<void()>& beforeShowing = {}) const;

    friend bool operator==(const TNotifyEvent&, const TNotifyEvent&) = default;

private:
    QObject* receiver_ = nullptr;
    int methodIndex_ = -1;
};

// What the program puts around each handler an event calls, inside the
// guard (a sign of long work that ends before a failure's box opens): it
// runs handler and lets what handler raises through. Until the program sets
// one, a handler runs as it stands.
using HandlerWrapper = std::function<void(const std::function<void()>& handler)>;
void SetHandlerWrapper(HandlerWrapper wrapper);

// Runs an event handler. Qt lets no exception through its event loop, so
// this is where every failure of a handler stops: an Exception is shown as
// it is, anything else as an Exception with an empty message, and the loop
// goes on. beforeShowing, when given, runs just before the box opens.
void CallHandler(const std::function<void()>& handler, const std::function<void()>& beforeShowing = {}) noexcept;
