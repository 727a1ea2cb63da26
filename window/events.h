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

// Runs an event handler. Qt lets no exception through its event loop, so
// this is where every failure of a handler stops: an Exception is shown as
// it is, anything else as an Exception with an empty message, and the loop
// goes on. beforeShowing, when given, runs just before the box opens.
void CallHandler(const std::function<void()>& handler, const std::function<void()>& beforeShowing = {}) noexcept;
