#include "window/events.h"

#include <utility>

#include <QObject>

#include "core/exception.h"
#include "window/dialogs.h"

namespace {

HandlerWrapper& Wrapper()
{
    static HandlerWrapper wrapper;
    return wrapper;
}

void ShowFailure(const Exception& exception, const std::function<void()>& beforeShowing)
{
    if (beforeShowing)
        beforeShowing();
    ShowException(exception);
}

} // namespace

void TNotifyEvent::operator()(TComponent* sender, const std::function<void()>& beforeShowing) const
{
    if (!receiver_)
        return;
    // Straight into the form's moc-generated dispatcher rather than through
    // QMetaMethod::invoke, so that an exception from the handler passes no
    // frame of Qt's on its way back to the guard.
    const auto handler = [&] {
        void* arguments[] = {nullptr, &sender};
        receiver_->qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex_, arguments);
    };
    CallHandler([&] { Wrapper() ? Wrapper()(handler) : handler(); }, beforeShowing);
}

void SetHandlerWrapper(HandlerWrapper wrapper)
{
    Wrapper() = std::move(wrapper);
}

void CallHandler(const std::function<void()>& handler, const std::function<void()>& beforeShowing) noexcept
{
    try {
        try {
            handler();
        } catch (const Exception& exception) {
            ShowFailure(exception, beforeShowing);
        } catch (...) {
            ShowFailure(Exception(""), beforeShowing);
        }
    } catch (...) {
        // The box itself failed (no memory for it): nothing is left to show it
        // with, and the loop must go on.
    }
}
