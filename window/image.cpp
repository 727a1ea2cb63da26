#include "window/image.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include "core/translate.h"
#include "imaging/rgb32.h"
#include "imaging/scale.h"

namespace {

TExtent ExtentOf(const TBitmap& bitmap)
{
    return {bitmap.GetWidth(), bitmap.GetHeight()};
}

// Widens the rows of part of bitmap to 32-bit pixels, opaque, into the rows
// from result on, stride bytes apart. The bitmap's rows a few ahead are asked
// for from memory: each lies a whole picture's row from the last, and a new
// result is not in the caches.
void WidenRows(const TBitmap& bitmap, const QRect& part, std::uint32_t* result, std::size_t stride)
{
    constexpr int kRowsAhead = 4;
    const auto width = std::size_t(part.width());
    const std::size_t sourceStride = bitmap.GetStride();
    const std::uint8_t* source = bitmap.GetScanline(part.top()) + 3 * std::size_t(part.left());
    for (int y = 0; y < part.height(); ++y, source += sourceStride, result += stride) {
        if (y + kRowsAhead < part.height()) {
            const std::uint8_t* from = source + kRowsAhead * sourceStride;
            for (std::size_t i = 0; i < 3 * width; i += 64)
                __builtin_prefetch(from + i);
        }
        BgrToRgb32(source, result, width);
    }
}

// Widens the rows of part of bitmap magnified factor times, part counted in
// the magnified picture's pixels: each pixel repeated factor times along a
// row, and each row factor times, copied rather than widened again. Only
// the rows and columns in part are read, so a paint costs the same at any
// zoom.
void MagnifyRows(const TBitmap& bitmap, int factor, const QRect& part, std::uint32_t* result, std::size_t stride)
{
    const auto width = std::size_t(part.width());
    for (int y = part.top(); y <= part.bottom(); ++y, result += stride) {
        if (y > part.top() && y % factor != 0)
            std::copy_n(result - stride, width, result);
        else
            BgrToRgb32Magnified(bitmap.GetScanline(y / factor), std::size_t(part.left()), width, factor, result);
    }
}

// The zooms are the powers of 2 from 1/16 to 32.
constexpr int kLeastZoom = -4;
constexpr int kMostZoom = 5;

double ZoomScale(int zoom)
{
    return std::ldexp(1.0, zoom);
}

// A picture zoomed out: each side scaled and rounded, at least 1 pixel.
TExtent ZoomedOut(TExtent picture, int zoom)
{
    if (picture.width <= 0 || picture.height <= 0)
        return {};
    const auto side = [zoom](int length) {
        return std::max(1, static_cast<int>(std::lround(std::ldexp(double(length), zoom))));
    };
    return {side(picture.width), side(picture.height)};
}

// The wheel turns 120 eighths of a degree a notch; a touchpad sends less at
// a time, which adds up to a step.
constexpr int kWheelStep = 120;

} // namespace

// The widget of a pane: hands its events to the pane, and draws its rows.
class TImage::Pane : public QWidget {
public:
    // The pane paints every pixel it shows, so Qt need not fill the form's
    // background under it first at each step of the threshold.
    explicit Pane(TImage& image) : image_(image) { setAttribute(Qt::WA_OpaquePaintEvent); }

    // Draws the part of bitmap magnified factor times (part counted in the
    // magnified pixels) at pane point at, a band of rows at a time, each
    // widened to the 32-bit pixels that Qt's raster painter copies as
    // they stand: Qt would convert a view of the bitmap's own 24-bit rows
    // first, perhaps on the threads of a pool, which a paint must never wait
    // for. The painter has copied a band before the next is widened over it.
    void DrawRows(QPainter& painter, const TBitmap& bitmap, int factor, const QRect& part, QPoint at)
    {
        const int width = part.width();
        const int band = std::clamp(kBandPixels / width, 1, part.height());
        rows_.resize(std::max(rows_.size(), std::size_t(band) * std::size_t(width)));
        const auto* bytes = reinterpret_cast<const uchar*>(rows_.data());
        for (int y = 0; y < part.height(); y += band) {
            const int height = std::min(band, part.height() - y);
            const QRect rows(part.left(), part.top() + y, width, height);
            if (factor == 1)
                WidenRows(bitmap, rows, rows_.data(), std::size_t(width));
            else
                MagnifyRows(bitmap, factor, rows, rows_.data(), std::size_t(width));
            painter.drawImage(at + QPoint(0, y), QImage(bytes, width, height, 4 * width, QImage::Format_RGB32));
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        image_.Paint(painter, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            image_.Press(event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override { image_.Drag(event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            image_.Release();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            image_.ToggleFit();
    }
    // Ctrl+wheel zooms; the wheel alone scrolls the form as ever.
    void wheelEvent(QWheelEvent* event) override
    {
        if (!(event->modifiers() & Qt::ControlModifier))
            return event->ignore();
        image_.Wheel(event->angleDelta().y(), event->position().toPoint());
        event->accept();
    }

private:
    // The pixels of a band: a quarter of a megabyte, which stays in the
    // caches between its widening and Qt's copy of it.
    static constexpr int kBandPixels = 65536;

    TImage& image_;
    std::vector<std::uint32_t> rows_; // the band's, kept from paint to paint
};

TImage::TImage(TComponent* owner) : TControl(owner, new Pane(*this))
{
    picture_.OnChange = [this] {
        fittedStale_ = true;
        ViewChanged();
        emit PictureChanged();
    };
    picture_.OnLoad = [this] { SetViewOrigin({}); };
}

void TImage::SetFitted(bool fitted)
{
    for (TImage* pane : FormPanes()) {
        pane->fitted_ = fitted;
        pane->ViewChanged();
    }
    // Actual size from another zoom: about the middle of the view.
    if (!fitted && zoom_ != 0)
        ZoomTo(0, Middle());
}

double TImage::GetZoom() const
{
    return ZoomScale(zoom_);
}

bool TImage::CanZoomIn() const
{
    return NextZoom(true).has_value();
}

bool TImage::CanZoomOut() const
{
    return NextZoom(false).has_value();
}

void TImage::ZoomIn()
{
    ZoomAt(true, Middle());
}

void TImage::ZoomOut()
{
    ZoomAt(false, Middle());
}

void TImage::ZoomAt(bool in, QPoint at)
{
    if (const std::optional<int> zoom = NextZoom(in))
        ZoomTo(*zoom, at);
}

QPoint TImage::GetViewOrigin() const
{
    return Bounded(origin_);
}

void TImage::SetViewOrigin(QPoint origin)
{
    const QPoint bounded = Bounded(origin);
    for (TImage* pane : FormPanes()) {
        pane->origin_ = bounded;
        pane->ViewChanged();
    }
}

void TImage::SetAccessibleDescription(const QString& description)
{
    description_ = description;
    ShowHint();
}

// The panes of the form, which share the view; this one alone without a form.
QList<TImage*> TImage::FormPanes()
{
    if (QObject* form = parent())
        return form->findChildren<TImage*>(Qt::FindDirectChildrenOnly);
    return {this};
}

bool TImage::Pannable() const
{
    const QSize shown = ShownSize();
    return !fitted_ && (shown.width() > GetWidth() || shown.height() > GetHeight());
}

QPoint TImage::Bounded(QPoint origin) const
{
    const QSize shown = ShownSize();
    return {std::clamp(origin.x(), 0, std::max(shown.width() - GetWidth(), 0)),
            std::clamp(origin.y(), 0, std::max(shown.height() - GetHeight(), 0))};
}

// The size of the picture scaled down as the view shows it: fitted into
// the pane, zoomed out, or as it is.
QSize TImage::ScaledSize() const
{
    const TExtent picture = ExtentOf(picture_.GetBitmap());
    const TExtent extent = fitted_      ? FittedExtent(picture, {GetWidth(), GetHeight()})
                           : zoom_ < 0 ? ZoomedOut(picture, zoom_)
                                       : picture;
    return {extent.width, extent.height};
}

// How many pane pixels each way a pixel of the scaled picture takes.
int TImage::Magnified() const
{
    return fitted_ || zoom_ <= 0 ? 1 : 1 << zoom_;
}

QSize TImage::ShownSize() const
{
    return ScaledSize() * Magnified();
}

// Pane pixels a picture pixel, each way.
QPointF TImage::Scale() const
{
    const TBitmap& bitmap = picture_.GetBitmap();
    if (bitmap.Empty())
        return {1, 1};
    const QSize shown = ShownSize();
    return {double(shown.width()) / bitmap.GetWidth(), double(shown.height()) / bitmap.GetHeight()};
}

// The shown picture's point at the pane's top-left corner.
QPoint TImage::Origin() const
{
    return fitted_ ? QPoint() : GetViewOrigin();
}

// The middle of what the pane shows of the picture, or of the pane.
QPoint TImage::Middle() const
{
    const QRect shown = QRect(0, 0, GetWidth(), GetHeight()) & QRect(-Origin(), ShownSize());
    return shown.isEmpty() ? QPoint(GetWidth() / 2, GetHeight() / 2) : shown.center();
}

// The next zoom in or out, if there is one: the next power of 2, or from the
// fitted view the first beyond its scale (a hair off it being the same).
std::optional<int> TImage::NextZoom(bool in) const
{
    if (!fitted_) {
        const int next = zoom_ + (in ? 1 : -1);
        return next < kLeastZoom || next > kMostZoom ? std::nullopt : std::optional(next);
    }
    const double scale = Scale().x();
    for (int i = 0; i <= kMostZoom - kLeastZoom; ++i) {
        const int zoom = in ? kLeastZoom + i : kMostZoom - i;
        if (in ? ZoomScale(zoom) > scale * 1.01 : ZoomScale(zoom) < scale * 0.99)
            return zoom;
    }
    return std::nullopt;
}

// Every pane of the form at the zoom, with the picture's point under the
// middle of pane pixel at where it was.
void TImage::ZoomTo(int zoom, QPoint at)
{
    const QPointF before = Scale();
    const QPoint origin = Origin();
    const QPointF point((origin.x() + at.x() + 0.5) / before.x(), (origin.y() + at.y() + 0.5) / before.y());
    dragStart_.reset();
    for (TImage* pane : FormPanes()) {
        pane->fitted_ = false;
        pane->zoom_ = zoom;
    }
    const QPointF after = Scale();
    SetViewOrigin(QPoint(static_cast<int>(std::floor(point.x() * after.x() - at.x())),
                         static_cast<int>(std::floor(point.y() * after.y() - at.y()))));
}

// The picture as the view draws it before magnifying: as it is, or scaled
// down (fitted into the pane or zoomed out). The scaled picture is kept
// until the picture changes, so a repaint costs no scaling; a new result is
// scaled once, when it is first drawn.
const TBitmap& TImage::Shown()
{
    const TBitmap& bitmap = picture_.GetBitmap();
    const QSize size = ScaledSize();
    const TExtent extent{size.width(), size.height()};
    if (extent == ExtentOf(bitmap))
        return bitmap;
    if (ExtentOf(fittedPicture_) != extent) {
        fittedPicture_.SetSizeForOverwrite(extent.width, extent.height);
        fittedStale_ = true;
    }
    if (fittedStale_) {
        ScaleDown(bitmap, fittedPicture_);
        fittedStale_ = false;
    }
    return fittedPicture_;
}

void TImage::Paint(QPainter& painter, const QRect& exposed)
{
    // Qt lets nothing escape a paint: without memory for the fitted picture
    // or the rows, the pane stays blank until its next paint.
    QRegion blank(exposed);
    try {
        const TBitmap& shown = Shown();
        const QPoint origin = Origin();
        const QRect part = exposed & QRect(-origin, ShownSize());
        if (!part.isEmpty()) {
            GetWidgetAs<Pane>()->DrawRows(painter, shown, Magnified(), part.translated(origin), part.topLeft());
            blank -= part;
        }
    } catch (...) {
    }
    for (const QRect& rect : blank)
        painter.fillRect(rect, GetWidget()->palette().window());
}

void TImage::Press(QPoint at)
{
    if (!Pannable())
        return;
    dragStart_ = at;
    dragOrigin_ = GetViewOrigin();
    ViewChanged();
}

// The picture follows the mouse: the pixel taken hold of stays under it.
void TImage::Drag(QPoint at)
{
    if (dragStart_)
        SetViewOrigin(dragOrigin_ - (at - *dragStart_));
}

void TImage::Release()
{
    dragStart_.reset();
    ViewChanged();
}

void TImage::ToggleFit()
{
    dragStart_.reset();
    SetFitted(!fitted_);
}

// A turn back starts over.
void TImage::Wheel(int delta, QPoint at)
{
    if ((wheel_ > 0 && delta < 0) || (wheel_ < 0 && delta > 0))
        wheel_ = 0;
    wheel_ += delta;
    for (; wheel_ >= kWheelStep; wheel_ -= kWheelStep)
        ZoomAt(true, at);
    for (; wheel_ <= -kWheelStep; wheel_ += kWheelStep)
        ZoomAt(false, at);
}

// The cursor and the hint tell what the mouse can do with the picture.
void TImage::ViewChanged()
{
    QWidget* widget = GetWidget();
    const Qt::CursorShape cursor = dragStart_ ? Qt::ClosedHandCursor : Pannable() ? Qt::OpenHandCursor : Qt::ArrowCursor;
    if (cursor == Qt::ArrowCursor)
        widget->unsetCursor();
    else if (!widget->testAttribute(Qt::WA_SetCursor) || widget->cursor().shape() != cursor)
        widget->setCursor(cursor);
    ShowHint();
    widget->update();
}

void TImage::ShowHint()
{
    const TBitmap& bitmap = picture_.GetBitmap();
    QString hint;
    if (!fitted_ && zoom_ != 0 && !bitmap.Empty()) {
        const char* text = Pannable() ? _("%d × %d pixels at %s: drag to move the picture, double-click to fit it "
                                          "into the pane")
                                      : _("%d × %d pixels at %s: double-click to fit it into the pane");
        const std::string zoom = Format("%g%%", 100 * GetZoom());
        hint = QString::fromStdString(Format(text, bitmap.GetWidth(), bitmap.GetHeight(), zoom.c_str()));
    } else if (bitmap.GetWidth() > GetWidth() || bitmap.GetHeight() > GetHeight()) {
        const char* text = fitted_ ? _("%d × %d pixels, fitted into the pane: double-click to see it at actual size")
                                   : _("%d × %d pixels, larger than the pane: drag to move the picture, "
                                       "double-click to fit it into the pane");
        hint = QString::fromStdString(Format(text, bitmap.GetWidth(), bitmap.GetHeight()));
    }
    // Every step of the threshold gets here with the same hint; setting it
    // again would tell the accessibility tools of a change each time.
    QWidget* widget = GetWidget();
    if (widget->toolTip() != hint)
        widget->setToolTip(hint);
    if (const QString& description = hint.isEmpty() ? description_ : hint; widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}
