#include "window/preview.h"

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
#include "window/qtext.h"

namespace {

constexpr int kSide = 256; // the box the picture is fitted into

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString SizeLine(const BmpInfo& info)
{
    return Text(Format(_("%d × %d pixels"), info.width, info.height));
}

QString DepthLine(const BmpInfo& info)
{
    if (!info.embedded.empty())
        return Text(Format(_("an embedded %s picture"), std::string(info.embedded).c_str()));
    return Text(Format(TranslatePlural("%u bit per pixel", "%u bits per pixel", info.bitsPerPixel),
                       info.bitsPerPixel));
}

bool TooLargeDecoded(const BmpInfo& info)
{
    return qint64{info.width} * info.height * 3 > PicturePreview::kMaxBytes;
}

// The picture scaled down to fit the box, or as it is when it fits.
QPixmap Fitted(const TBitmap& bitmap)
{
    const QImage view(bitmap.GetScanline(0), bitmap.GetWidth(), bitmap.GetHeight(),
                      static_cast<qsizetype>(bitmap.GetStride()), QImage::Format_BGR888);
    if (view.width() <= kSide && view.height() <= kSide)
        return QPixmap::fromImage(view);
    return QPixmap::fromImage(view.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

PicturePreview::PicturePreview(QWidget* parent) : QGroupBox(Text(_("Preview")), parent)
{
    setObjectName("picturePreview");
    picture_ = new QLabel;
    picture_->setObjectName("previewPicture");
    picture_->setFixedSize(kSide, kSide);
    picture_->setAlignment(Qt::AlignCenter);
    figures_ = new QLabel;
    figures_->setObjectName("previewFigures");
    // File names and messages are shown as they are, never read as markup.
    figures_->setTextFormat(Qt::PlainText);
    figures_->setWordWrap(true);
    figures_->setFixedWidth(kSide);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(figures_, 1);
}

void PicturePreview::Show(const QString& path)
{
    picture_->clear();
    figures_->clear();
    if (!QFileInfo(path).isFile())
        return;
    try {
        ShowFigures(path);
    } catch (const Exception& e) {
        figures_->setText(ToQString(e.Message()));
    }
}

// Only the headers are read of a file too large to preview, so the dialog
// never stalls on one; the preview is decoded on its own, never touching the
// window's picture.
void PicturePreview::ShowFigures(const QString& path)
{
    const std::string name = QFileInfo(path).fileName().toStdString();
    FileBytes file(QFile::encodeName(path).toStdString());
    const BmpInfo header = ReadBmpInfo(file, name);
    QStringList lines;
    lines << SizeLine(header) << DepthLine(header);
    if (file.Size() > kMaxBytes || TooLargeDecoded(header))
        lines << Text(_("No preview of pictures over 64 MB"));
    else
        picture_->setPixmap(Fitted(ReadBmp(file, name, {})));
    figures_->setText(lines.join('\n'));
}
