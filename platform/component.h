#pragma once

#include <QObject>

// Base of the application object, the forms and everything a form
// description creates. A component belongs to its owner and dies with it;
// Qt's object tree keeps the list.
class TComponent : public QObject {
    Q_OBJECT

public:
    explicit TComponent(TComponent* owner) : QObject(owner) {}

    TComponent* GetOwner() const { return static_cast<TComponent*>(parent()); }

protected:
    // Destroys the owned components now, while the owner's own parts (its
    // window, the Qt application) still exist for them.
    void DestroyComponents();
};

// The value of an event property such as OnClick: a handler of the form,
// bound by name when the form description is read.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    TNotifyEvent(QObject* receiver, int methodIndex) : receiver_(receiver), methodIndex_(methodIndex) {}

    // Calls the handler with the component that fired the event, inside the
    // platform's guard. Does nothing when no handler is bound.
    void operator()(TComponent* sender) const;

    friend bool operator==(const TNotifyEvent&, const TNotifyEvent&) = default;

private:
    QObject* receiver_ = nullptr;
    int methodIndex_ = -1;
};
