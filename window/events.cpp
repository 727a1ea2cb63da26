#include "window/events.h"

#include <QObject>

#include "core/exception.h"
#include "window/busy.h"
#include "window/dialogs.h"

namespace {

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
    CallHandler([&] {
        // Ends before the box of a failure opens, so that the box has the normal cursor.
        const TBusyCursor busy(HandlerTakesLong());
        // Straight into the form's moc-generated dispatcher rather than through
        // QMetaMethod::invoke, so that an exception from the handler passes no
        // frame of Qt's on its way back to the guard.
        void* arguments[] = {nullptr, &sender};
        receiver_->qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex_, arguments);
    }, beforeShowing);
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
