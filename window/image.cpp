#include "window/image.h"

#include <filesystem>
#include <system_error>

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

void TPanePicture::LoadFromFile(const AnsiString& fileName)
{
    // Reading the file, decoding it and taking the result all take their
    // time, so the size of the file foretells the whole. A file whose size
    // cannot be read fails in the load itself, with the reason.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(fileName.Bytes(), error);
    const TBusyCursor busy(!error && LoadTakesLong(size));
    TPicture::LoadFromFile(fileName);
}

// A pane reads BMP files.
TImage::TImage(TComponent* owner) : TControl(owner, new Pane(picture_)), picture_(ReadPicture)
{
    picture_.OnChange = [this] { GetWidget()->update(); };
}

std::uint64_t TImage::GetPixelCount() const
{
    const TBitmap& bitmap = picture_.GetBitmap();
    return std::uint64_t(bitmap.GetWidth()) * std::uint64_t(bitmap.GetHeight());
}
