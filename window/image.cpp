#include "window/image.h"

#include <algorithm>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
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

} // namespace

// The widget of a pane: hands its events to the pane, and draws its rows.
class TImage::Pane : public QWidget {
public:
    // The pane paints every pixel it shows, so Qt need not fill the form's
    // background under it first at each step of the threshold.
    explicit Pane(TImage& image) : image_(image) { setAttribute(Qt::WA_OpaquePaintEvent); }

    // Draws the part of bitmap at pane point at, a band of rows at a time,
    // each widened to the 32-bit pixels that Qt's raster painter copies as
    // they stand: Qt would convert a view of the bitmap's own 24-bit rows
    // first, perhaps on the threads of a pool, which a paint must never wait
    // for. The painter has copied a band before the next is widened over it.
    void DrawRows(QPainter& painter, const TBitmap& bitmap, const QRect& part, QPoint at)
    {
        const int width = part.width();
        const int band = std::clamp(kBandPixels / width, 1, part.height());
        rows_.resize(std::max(rows_.size(), std::size_t(band) * std::size_t(width)));
        const auto* bytes = reinterpret_cast<const uchar*>(rows_.data());
        for (int y = 0; y < part.height(); y += band) {
            const int height = std::min(band, part.height() - y);
            WidenRows(bitmap, QRect(part.left(), part.top() + y, width, height), rows_.data(), std::size_t(width));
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
    };
    picture_.OnLoad = [this] { SetViewOrigin({}); };
}

void TImage::SetFitted(bool fitted)
{
    for (TImage* pane : FormPanes()) {
        pane->fitted_ = fitted;
        pane->ViewChanged();
    }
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
    const TBitmap& bitmap = picture_.GetBitmap();
    return !fitted_ && (bitmap.GetWidth() > GetWidth() || bitmap.GetHeight() > GetHeight());
}

QPoint TImage::Bounded(QPoint origin) const
{
    const TBitmap& bitmap = picture_.GetBitmap();
    return {std::clamp(origin.x(), 0, std::max(bitmap.GetWidth() - GetWidth(), 0)),
            std::clamp(origin.y(), 0, std::max(bitmap.GetHeight() - GetHeight(), 0))};
}

// The picture as the view draws it: as it is, or fitted into the pane. The
// fitted picture is kept until the picture changes, so a repaint costs no
// scaling; a new result is scaled once, when it is first drawn.
const TBitmap& TImage::Shown()
{
    const TBitmap& bitmap = picture_.GetBitmap();
    if (!fitted_)
        return bitmap;
    const TExtent extent = FittedExtent(ExtentOf(bitmap), {GetWidth(), GetHeight()});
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
        const QPoint origin = fitted_ ? QPoint() : GetViewOrigin();
        const QRect part = exposed & QRect(-origin, QSize(shown.GetWidth(), shown.GetHeight()));
        if (!part.isEmpty()) {
            GetWidgetAs<Pane>()->DrawRows(painter, shown, part.translated(origin), part.topLeft());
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
    if (bitmap.GetWidth() > GetWidth() || bitmap.GetHeight() > GetHeight()) {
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
