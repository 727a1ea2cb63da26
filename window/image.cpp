#include "window/image.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "bmp/bmp.h"

namespace {

class Pane : public QWidget {
public:
    explicit Pane(const TPicture& picture) : picture_(picture) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const TBitmap& bitmap = picture_.GetBitmap();
        const QRect part = event->rect() & QRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
        if (part.isEmpty())
            return;
        // Wraps only the exposed rows and columns of the bitmap's own memory,
        // so a paint costs the pixels it shows, whatever the picture's size.
        const QImage view(bitmap.GetScanline(part.top()) + 3 * part.left(), part.width(), part.height(),
                          static_cast<qsizetype>(bitmap.GetStride()), QImage::Format_BGR888);
        QPainter(this).drawImage(part.topLeft(), view);
    }

private:
    const TPicture& picture_;
};

} // namespace

// A pane reads BMP files.
TImage::TImage(TComponent* owner) : TControl(owner, new Pane(picture_)), picture_(ReadBmp, GetWidget())
{
    picture_.OnChange = [this] { GetWidget()->update(); };
}
