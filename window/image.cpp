#include "window/image.h"

#include <algorithm>

#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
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
// from result on, stride bytes apart. The rows a few ahead are asked for from
// memory, both the bitmap's and the result's: a new result is not in the
// caches, each row of it lies a whole picture's row from the last, and the
// window's rows too have left the caches since the last paint.
void WidenRows(const TBitmap& bitmap, const QRect& part, std::uint8_t* result, std::size_t stride)
{
    constexpr int kRowsAhead = 4;
    const auto width = std::size_t(part.width());
    const std::size_t sourceStride = bitmap.GetStride();
    const std::uint8_t* source = bitmap.GetScanline(part.top()) + 3 * std::size_t(part.left());
    for (int y = 0; y < part.height(); ++y, source += sourceStride, result += stride) {
        if (y + kRowsAhead < part.height()) {
            const std::uint8_t* from = source + kRowsAhead * sourceStride;
            const std::uint8_t* into = result + kRowsAhead * stride;
            for (std::size_t i = 0; i < 3 * width; i += 64)
                __builtin_prefetch(from + i);
            for (std::size_t i = 0; i < 4 * width; i += 64)
                __builtin_prefetch(into + i, 1);
        }
        BgrToRgb32(source, reinterpret_cast<std::uint32_t*>(result), width);
    }
}

// A part of a bitmap in the form Qt's raster painter draws as it stands. Qt
// would convert a view of the bitmap's own 24-bit rows before drawing it,
// perhaps on the threads of a pool, which a paint must never wait for; this
// costs the pixels the paint shows, whatever the picture's size. A null
// image when there is no memory for it.
QImage PaintableRows(const TBitmap& bitmap, const QRect& part)
{
    QImage rows(part.size(), QImage::Format_RGB32);
    if (!rows.isNull())
        WidenRows(bitmap, part, rows.bits(), std::size_t(rows.bytesPerLine()));
    return rows;
}

// The pixels painter draws on, where a pane may write 32-bit pixels into
// them as they stand: an image of Qt's raster engine (the window's backing
// store, or a grab's pixmap), one pixel for one, with no opacity, clip or
// blending of the painter's own in the way. Null otherwise.
QImage* WindowPixels(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto* pixels = static_cast<QImage*>(engine->paintDevice());
    const bool format = pixels->format() == QImage::Format_RGB32 || pixels->format() == QImage::Format_ARGB32 ||
                        pixels->format() == QImage::Format_ARGB32_Premultiplied;
    const bool plain = painter.deviceTransform().type() <= QTransform::TxTranslate && !painter.hasClipping() &&
                       painter.opacity() == 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    // A shared image would be copied at the first write, away from the painter.
    return format && plain && pixels->isDetached() && pixels->devicePixelRatio() == 1 ? pixels : nullptr;
}

// Writes the part of bitmap at pane point at straight into the window's
// pixels, where the paint may draw: one pass over the pixels it shows, where
// drawing PaintableRows would convert them and then have Qt copy them.
void PaintInPlace(QPainter& painter, QImage& pixels, const TBitmap& bitmap, const QRect& part, QPoint at)
{
    const QPoint offset = painter.deviceTransform().map(QPoint());
    const QRect placed = QRect(at, part.size()).translated(offset);
    const QRegion clip = painter.paintEngine()->systemClip();
    const QRegion area = (clip.isEmpty() ? QRegion(pixels.rect()) : clip) & placed & pixels.rect();
    // Taken once: each scanLine() would check again that the image is not shared.
    std::uint8_t* const window = pixels.bits();
    const auto stride = std::size_t(pixels.bytesPerLine());
    for (const QRect& rect : area)
        WidenRows(bitmap, rect.translated(part.topLeft() - placed.topLeft()),
                  window + stride * std::size_t(rect.top()) + 4 * std::size_t(rect.left()), stride);
}

} // namespace

// The widget of a pane: hands its events to the pane.
class TImage::Pane : public QWidget {
public:
    // The pane paints every pixel it shows, so Qt need not fill the form's
    // background under it first at each step of the threshold.
    explicit Pane(TImage& image) : image_(image) { setAttribute(Qt::WA_OpaquePaintEvent); }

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
    TImage& image_;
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
        if (QImage* pixels = part.isEmpty() ? nullptr : WindowPixels(painter)) {
            PaintInPlace(painter, *pixels, shown, part.translated(origin), part.topLeft());
            blank -= part;
        } else if (!part.isEmpty()) {
            const QImage rows = PaintableRows(shown, part.translated(origin));
            if (!rows.isNull()) {
                painter.drawImage(part.topLeft(), rows);
                blank -= part;
            }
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
