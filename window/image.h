#pragma once

#include <optional>

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include "core/bitmap.h"
#include "core/picture.h"
#include "window/controls.h"

class QPainter;
class QRect;

// A picture pane: draws its picture at its own size from the top-left
// corner, clipped to the pane; the rest shows the form's background.
//
// The user's own drag, double click, Ctrl+wheel or menu item reaches the
// rest of a picture larger than the pane: dragging moves the picture with
// the mouse, a double click fits it whole into the pane and back, the wheel
// zooms in and out about the pixel under the cursor. The panes of a form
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

    // The zoom of the panes when they are not fitted: a power of 2 from
    // 1/16 to 32, 1 being actual size. Above 1 each picture pixel is a
    // square of zoom x zoom pane pixels; below, the picture is scaled down
    // as the fitted one is. Zooming moves every pane of the form from its
    // view (fitted or not) to the next zoom in or out, keeping the picture
    // pixel at pane point at where it is; ZoomIn and ZoomOut zoom about the
    // middle of what the pane shows.
    double GetZoom() const;
    bool CanZoomIn() const;
    bool CanZoomOut() const;
    void ZoomIn();
    void ZoomOut();
    void ZoomAt(bool in, QPoint at);

    // The point of the picture, as it is shown at the zoom, at the pane's
    // top-left corner (at actual size, a picture pixel), as far as the
    // picture reaches. Set for every pane of the form, bounded by this
    // pane's picture so that the view never leaves it.
    QPoint GetViewOrigin() const;
    void SetViewOrigin(QPoint origin);

    QString GetAccessibleDescription() const { return description_; }
    void SetAccessibleDescription(const QString& description);

signals:
    // The pane's picture has changed: loaded, or given a copy of another.
    void PictureChanged();

private:
    class Pane;

    QList<TImage*> FormPanes();
    bool Pannable() const;
    QPoint Bounded(QPoint origin) const;
    QSize ScaledSize() const;
    int Magnified() const;
    QSize ShownSize() const;
    QPointF Scale() const;
    QPoint Origin() const;
    QPoint Middle() const;
    std::optional<int> NextZoom(bool in) const;
    void ZoomTo(int zoom, QPoint at);
    const TBitmap& Shown();
    void Paint(QPainter& painter, const QRect& exposed);
    void Press(QPoint at);
    void Drag(QPoint at);
    void Release();
    void ToggleFit();
    void Wheel(int delta, QPoint at);
    void ViewChanged();
    void ShowHint();

    TPicture picture_;
    TBitmap fittedPicture_; // fitted or zoomed out; kept until the picture changes, its pixels reused for the next
    bool fittedStale_ = true;
    bool fitted_ = false;
    int zoom_ = 0; // the zoom's power of 2
    int wheel_ = 0; // the wheel's turn towards the next step, in eighths of a degree
    QPoint origin_;
    std::optional<QPoint> dragStart_; // where the mouse took hold of the picture
    QPoint dragOrigin_;               // the view's origin then
    QString description_;
};
