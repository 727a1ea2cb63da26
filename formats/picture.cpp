// Picture files told apart by their first bytes: BMP files for ReadBmp, PNG,
// JPEG and TIFF files read whole and decoded as streams.
#include <array>
#include <cassert>
#include <memory>
#include <new>

#include "formats/bmp/bmp.h"
#include "formats/picture.h"
#include "formats/stream.h"
#include "core/exception.h"
#include "core/pixelmemory.h"

namespace formats {

void CheckStreamSize(const char* kind, std::uint64_t width, std::uint64_t height, const StreamOrigin& origin)
{
    if (const std::optional<StreamSize>& expected = origin.embeddedIn) {
        if (width != std::uint64_t(expected->width) || height != std::uint64_t(expected->height))
            Fail(origin.fileName, Fault::Damaged,
                 _("its embedded %s picture is %lld x %lld pixels, but its header says %d x %d"), kind,
                 static_cast<long long>(width), static_cast<long long>(height), expected->width, expected->height);
        return;
    }
    if (width * height > kBmpMaxPixels)
        Fail(origin.fileName, Fault::TooLarge, _("%lld x %lld pixels is over the limit of %s"),
             static_cast<long long>(width), static_cast<long long>(height), Grouped(kBmpMaxPixels).c_str());
}

namespace {

enum class Kind { Bmp, Png, Jpeg, Tiff };

Kind KindOf(ByteSource& source)
{
    std::array<std::uint8_t, kPngSignature.size()> head{};
    const Bytes got = Bytes(head).first(source.ReadAt(0, head));
    if (StartsWith(got, kPngSignature))
        return Kind::Png;
    if (StartsWith(got, kJpegStart))
        return Kind::Jpeg;
    if (IsTiff(got))
        return Kind::Tiff;
    return Kind::Bmp;
}

// All the bytes of a stream file, where they lie for a source in memory,
// else a copy, in a block of pixel memory: a batch reuses it for the next
// file's copy, which a fresh allocation would fault in page by page.
class WholeFile {
public:
    WholeFile(ByteSource& source, const std::string& fileName)
    {
        const std::uint64_t size = source.Size();
        if (const auto whole = source.InMemory()) {
            bytes_ = *whole;
            return;
        }
        try {
            copy_ = AllocatePixels(std::size_t(size));
        } catch (const std::bad_alloc&) {
            Fail(fileName, Fault::NoMemory, _("its first %zu bytes"), std::size_t(size));
        }
        const std::size_t got = source.ReadAt(0, {copy_.get(), std::size_t(size)});
        if (got < size)
            Fail(fileName, Fault::Damaged, _("it was cut short while it was read: it ends at byte %zu of %zu"), got,
                 std::size_t(size));
        bytes_ = {copy_.get(), std::size_t(size)};
    }

    Bytes Span() const { return bytes_; }

private:
    std::shared_ptr<std::uint8_t[]> copy_;
    Bytes bytes_;
};

TBitmap ReadStream(ByteSource& source, Kind kind, const std::string& fileName, const PictureCheck& check)
{
    check({0, 0, source.Size(), 0});
    const WholeFile file(source, fileName);
    const StreamOrigin origin{fileName, check, file.Span().size(), std::nullopt};
    switch (kind) {
    case Kind::Png: return DecodePng(file.Span(), origin);
    case Kind::Jpeg: return DecodeJpeg(file.Span(), origin);
    case Kind::Tiff: return DecodeTiff(file.Span(), origin);
    case Kind::Bmp: break;
    }
    assert(false && "BMP files are read by ReadBmp");
    return {};
}

} // namespace
} // namespace formats

std::string_view PictureStreamKind(ByteSource& source)
{
    switch (formats::KindOf(source)) {
    case formats::Kind::Png: return "PNG";
    case formats::Kind::Jpeg: return "JPEG";
    case formats::Kind::Tiff: return "TIFF";
    case formats::Kind::Bmp: break;
    }
    return {};
}

TBitmap ReadPicture(ByteSource& source, std::string_view fileName, const PictureCheck& check)
{
    const formats::Kind kind = formats::KindOf(source);
    if (kind == formats::Kind::Bmp)
        return ReadBmp(source, fileName, check);
    // Whatever the reader fails to allocate, the message names the file.
    AnsiString noMemory = formats::NoMemoryMessage(fileName);
    try {
        return formats::ReadStream(source, kind, std::string(fileName), check);
    } catch (const std::bad_alloc&) {
        throw Exception(std::move(noMemory));
    }
}
