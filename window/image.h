#pragma once

#include <optional>

#include <QList>
#include <QPoint>
#include <QString>

#include "core/bitmap.h"
#include "core/picture.h"
#include "window/controls.h"

class QPainter;
class QRect;

// A picture pane: draws its picture at its own size from the top-left
// corner, clipped to the pane; the rest shows the form's background.
//
// The user's own drag, double click or menu item reaches the rest of a
// picture larger than the pane: dragging moves the picture with the mouse,
// a double click fits it whole into the pane and back. The panes of a form
// share that view, so that the same picture pixel lies under the same pane
// pixel in each; a load puts it back at the top-left corner.
class TImage : public TControl {
    Q_OBJECT
    // The description the form gives. Over a picture larger than the pane the
    // pane describes the picture instead, with how to see the rest of it.
    Q_PROPERTY(QString AccessibleDescription READ GetAccessibleDescription WRITE SetAccessibleDescription)

public:
    explicit TImage(TComponent* owner);

    // The pane's picture. It has no reader until its form gives it one, and
    // loads on the calling thread until it is given a loader.
    TPicture* GetPicture() { return &picture_; }

    // Whether the panes show their pictures fitted whole into them (scaled
    // down only, aspect kept, from the top-left corner) rather than at
    // actual size. Set for every pane of the form.
    bool GetFitted() const { return fitted_; }
    void SetFitted(bool fitted);

    // The picture pixel at the pane's top-left corner at actual size, as
    // far as the picture reaches. Set for every pane of the form, bounded
    // by this pane's picture so that the view never leaves it.
    QPoint GetViewOrigin() const;
    void SetViewOrigin(QPoint origin);

    QString GetAccessibleDescription() const { return description_; }
    void SetAccessibleDescription(const QString& description);

private:
    class Pane;

    QList<TImage*> FormPanes();
    bool Pannable() const;
    QPoint Bounded(QPoint origin) const;
    const TBitmap& Shown();
    void Paint(QPainter& painter, const QRect& exposed);
    void Press(QPoint at);
    void Drag(QPoint at);
    void Release();
    void ToggleFit();
    void ViewChanged();
    void ShowHint();

    TPicture picture_;
    TBitmap fittedPicture_; // kept until the picture changes, its pixels reused for the next
    bool fittedStale_ = true;
    bool fitted_ = false;
    QPoint origin_;
    std::optional<QPoint> dragStart_; // where the mouse took hold of the picture
    QPoint dragOrigin_;               // the view's origin then
    QString description_;
};
