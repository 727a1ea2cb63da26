#include "app/preview.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/previewworker.h"
#include "core/exception.h"
#include "core/filebytes.h"
#include "core/translate.h"
#include "formats/bmp/bmp.h"
#include "formats/picture.h"
#include "window/filenames.h"
#include "window/qtext.h"

namespace {

// Raised by the preview's own check on a picture too large to decode for it.
struct TooLargeToPreview {};

QString FromUtf8(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString SizeLine(int width, int height)
{
    return FromUtf8(Format(_("%d × %d pixels"), width, height));
}

QString NoPreviewLine()
{
    return FromUtf8(_("No preview of pictures over 64 MB"));
}

QString DepthLine(const BmpInfo& info)
{
    if (!info.embedded.empty())
        return FromUtf8(Format(_("an embedded %s picture"), std::string(info.embedded).c_str()));
    return FromUtf8(Format(TranslatePlural("%u bit per pixel", "%u bits per pixel", info.bitsPerPixel),
                           info.bitsPerPixel));
}

// The kind's line, and for a TIFF file of more than one page which is
// shown: the first, as the window loads it.
QStringList KindLines(ByteSource& file, std::string_view kind)
{
    QStringList lines{FromUtf8(Format(_("a %s file"), std::string(kind).c_str()))};
    const std::uint32_t pages = kind == "TIFF" ? TiffPageCount(file) : 0;
    if (pages > 1)
        lines << FromUtf8(Format(TranslatePlural("page 1 of %u shown", "page 1 of %u shown", pages), pages));
    return lines;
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

// The first bytes of a file, where a PNG or JPEG stream's headers lie: what
// the reader is given of a file too large to preview, for its size alone.
class FirstBytes final : public ByteSource {
public:
    explicit FirstBytes(ByteSource& file) : file_(file) {}
    std::uint64_t Size() const override { return std::min<std::uint64_t>(file_.Size(), kCount); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override
    {
        if (offset >= Size())
            return 0;
        return file_.ReadAt(offset, buffer.first(std::min<std::uint64_t>(buffer.size(), Size() - offset)));
    }

private:
    // Past the largest Exif segment a JPEG file may hold before its frame header.
    static constexpr std::uint64_t kCount = std::uint64_t{1} << 20;
    ByteSource& file_;
};

// A BMP file's figures from its headers, and its picture unless it is too large.
PreviewContent DecodedBmp(FileBytes& file, const std::string& name, LoadProgress& progress)
{
    const BmpInfo header = ReadBmpInfo(file, name);
    PreviewContent content;
    content.lines << SizeLine(header.width, header.height) << DepthLine(header);
    try {
        if (file.Size() > PicturePreview::kMaxBytes)
            throw TooLargeToPreview{};
        content.picture = Fitted(ReadBmp(file, name, PreviewCheck(progress)));
    } catch (const TooLargeToPreview&) {
        content.lines << NoPreviewLine();
    }
    return content;
}

// A PNG, JPEG or TIFF file, whose size the reader's check learns from the stream's
// header; a file too large is read only as far as its first bytes, for its
// size when they hold the header.
PreviewContent DecodedStream(FileBytes& file, const std::string& name, std::string_view kind,
                             LoadProgress& progress)
{
    const bool whole = file.Size() <= PicturePreview::kMaxBytes;
    std::optional<QString> size;
    const auto fits = [&](const PictureNeeds& needs) {
        if (needs.width == 0) // asked for the file's bytes, before the header is read
            return;
        size = SizeLine(needs.width, needs.height);
        if (!whole || qint64{needs.width} * needs.height * 3 > PicturePreview::kMaxBytes)
            throw TooLargeToPreview{};
    };
    const QStringList kindLines = KindLines(file, kind);
    PreviewContent content;
    FirstBytes first(file);
    try {
        content.picture = Fitted(ReadPicture(whole ? static_cast<ByteSource&>(file) : first, name,
                                             PictureCheck(fits, &progress)));
        content.lines << *size << kindLines;
    } catch (const TooLargeToPreview&) {
        content.lines << *size << kindLines << NoPreviewLine();
    } catch (const Exception&) {
        if (whole)
            throw;
        content.lines << kindLines << NoPreviewLine(); // no header in its first bytes
    }
    return content;
}

// The file's figures, and its picture unless it is too large. The file is
// named by its full path, as the window's boxes name it.
PreviewContent Decoded(const std::string& name, LoadProgress& progress)
{
    FileBytes file(name);
    const std::string_view kind = PictureStreamKind(file);
    return kind.empty() ? DecodedBmp(file, name, progress) : DecodedStream(file, name, kind, progress);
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
    // The name's bytes, whatever their encoding, as the load takes them.
    const QByteArray bytes = FileSystemName(path);
    if (!IsRegularFile(bytes))
        return {};
    const std::string name = bytes.toStdString();
    try {
        return Decoded(name, progress);
    } catch (const Exception& e) {
        return {{}, {MessageOf(e)}};
    } catch (const std::bad_alloc&) {
        return {{}, {ToQString(AnsiString(Format(_("%s: not enough memory to preview the picture"), name.c_str())))}};
    }
}

PicturePreview::PicturePreview(QWidget* parent) : TFilePreview(FromUtf8(_("Preview")), parent)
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
