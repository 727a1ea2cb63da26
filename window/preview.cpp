#include "window/preview.h"

#include <new>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "bmp/bmp.h"
#include "core/exception.h"
#include "core/filebytes.h"
#include "core/translate.h"
#include "window/previewworker.h"
#include "window/qtext.h"

namespace {

// Raised by the preview's own check on a picture too large to decode for it.
struct TooLargeToPreview {};

QString FromUtf8(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString SizeLine(const BmpInfo& info)
{
    return FromUtf8(Format(_("%d × %d pixels"), info.width, info.height));
}

QString DepthLine(const BmpInfo& info)
{
    if (!info.embedded.empty())
        return FromUtf8(Format(_("an embedded %s picture"), std::string(info.embedded).c_str()));
    return FromUtf8(Format(TranslatePlural("%u bit per pixel", "%u bits per pixel", info.bitsPerPixel),
                           info.bitsPerPixel));
}

// The reader's check: only a picture of at most kMaxBytes decoded is
// decoded, and the decoding stops once the preview moves on.
PictureCheck PreviewCheck(LoadProgress& progress)
{
    const auto fits = [](const PictureNeeds& needs) {
        if (qint64{needs.width} * needs.height * 3 > PicturePreview::kMaxBytes)
            throw TooLargeToPreview{};
    };
    return PictureCheck(fits, &progress);
}

// The picture scaled down to fit a box of side pixels, or as it is when it fits.
QImage Fitted(const QImage& picture, int side)
{
    if (picture.width() <= side && picture.height() <= side)
        return picture;
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage Fitted(const TBitmap& bitmap)
{
    const QImage view(bitmap.GetScanline(0), bitmap.GetWidth(), bitmap.GetHeight(),
                      static_cast<qsizetype>(bitmap.GetStride()), QImage::Format_BGR888);
    constexpr int side = PicturePreview::kLargestSide;
    // A copy of its own when it fits: the bitmap goes once the preview is made.
    if (view.width() <= side && view.height() <= side)
        return view.copy();
    return view.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The file's figures, and its picture unless it is too large. The file is
// named by its full path, as the window's boxes name it.
PreviewContent Decoded(const QString& path, LoadProgress& progress)
{
    const std::string name = QFile::encodeName(path).toStdString();
    FileBytes file(name);
    const BmpInfo header = ReadBmpInfo(file, name);
    PreviewContent content;
    content.lines << SizeLine(header) << DepthLine(header);
    try {
        if (file.Size() > PicturePreview::kMaxBytes)
            throw TooLargeToPreview{};
        content.picture = Fitted(ReadBmp(file, name, PreviewCheck(progress)));
    } catch (const TooLargeToPreview&) {
        content.lines << FromUtf8(_("No preview of pictures over 64 MB"));
    }
    return content;
}

QString MessageOf(const Exception& e)
{
    try {
        return ToQString(e.Message());
    } catch (const Exception&) {
        // A message in an unknown code page is still better shown than lost.
        return QString::fromUtf8(e.Message().Bytes());
    }
}

} // namespace

PreviewContent PreviewOf(const QString& path, LoadProgress& progress)
{
    if (!QFileInfo(path).isFile())
        return {};
    try {
        return Decoded(path, progress);
    } catch (const Exception& e) {
        return {{}, {MessageOf(e)}};
    } catch (const std::bad_alloc&) {
        const std::string name = QFile::encodeName(path).toStdString();
        return {{}, {FromUtf8(Format(_("%s: not enough memory to preview the picture"), name.c_str()))}};
    }
}

PicturePreview::PicturePreview(QWidget* parent) : QGroupBox(FromUtf8(_("Preview")), parent)
{
    setObjectName("picturePreview");
    picture_ = new QLabel;
    picture_->setObjectName("previewPicture");
    picture_->setAlignment(Qt::AlignCenter);
    figures_ = new QLabel;
    figures_->setObjectName("previewFigures");
    // File names and messages are shown as they are, never read as markup.
    figures_->setTextFormat(Qt::PlainText);
    figures_->setWordWrap(true);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(figures_, 1);
    SetSide(kLargestSide);
    worker_ = std::make_unique<PreviewWorker>(
        *this, PreviewOf, [this](const QString& path, const PreviewContent& content) { Present(path, content); });
}

PicturePreview::~PicturePreview() = default;

void PicturePreview::SetSide(int side)
{
    side_ = side;
    picture_->setFixedSize(side, side);
    figures_->setFixedWidth(side);
    if (!shown_.isNull())
        picture_->setPixmap(QPixmap::fromImage(Fitted(shown_, side)));
}

void PicturePreview::Show(const QString& path)
{
    if (path == path_)
        return;
    path_ = path;
    shown_ = QImage();
    picture_->clear();
    figures_->clear();
    if (path.isEmpty()) {
        worker_->Drop();
        emit Shown(path);
    } else {
        worker_->Request(path);
    }
}

void PicturePreview::Present(const QString& path, const PreviewContent& content)
{
    shown_ = content.picture;
    if (!shown_.isNull())
        picture_->setPixmap(QPixmap::fromImage(Fitted(shown_, side_)));
    figures_->setText(content.lines.join('\n'));
    emit Shown(path);
}
