#include "platform/component.h"

#include "platform/application.h"

void TComponent::DestroyComponents()
{
    qDeleteAll(findChildren<TComponent*>(Qt::FindDirectChildrenOnly));
}

void TNotifyEvent::operator()(TComponent* sender) const
{
    if (!receiver_)
        return;
    CallHandler([&] {
        // Straight into the form's moc-generated dispatcher rather than through
        // QMetaMethod::invoke, so that an exception from the handler passes no
        // frame of Qt's on its way back to the guard.
        void* arguments[] = {nullptr, &sender};
        receiver_->qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex_, arguments);
    });
}
