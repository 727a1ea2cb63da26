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
