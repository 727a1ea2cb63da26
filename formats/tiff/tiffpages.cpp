// A TIFF file's pages counted by libtiff's walk of its main chain of
// directories, read from the file a few bytes a directory.
#include <tiffio.h>

#include <array>
#include <cstdarg>
#include <memory>

#include "core/exception.h"
#include "formats/picture.h"
#include "formats/stream.h"
#include "formats/tiff/tiffmemory.h"

namespace formats {
namespace {

// The walk's reads of the source: the header's (one, or two for BigTIFF),
// then two a directory, its entry count and its link to the next. Once the
// reads allowed are done every read gives nothing, which ends the walk there,
// so an absurd chain costs no more than kMostTiffPagesCounted directories
// (libtiff's own limit is a million, and its record of them 100 MB).
class ChainWalk {
public:
    explicit ChainWalk(ByteSource& source) : source_(source) {}

    std::uint32_t Pages();

private:
    static constexpr std::uint64_t kReadsAllowed = 2 + 2 * std::uint64_t{kMostTiffPagesCounted};

    static tsize_t Read(thandle_t self, tdata_t buffer, tsize_t size);
    static tsize_t Write(thandle_t, tdata_t, tsize_t) { return 0; }
    static toff_t Seek(thandle_t self, toff_t offset, int whence);
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t self) { return static_cast<ChainWalk*>(self)->source_.Size(); }
    static int Map(thandle_t, tdata_t*, toff_t*) { return 0; }
    static void Unmap(thandle_t, tdata_t, toff_t) {}
    // What libtiff says of a damaged chain only ends the count.
    static int Ignore(TIFF*, void*, const char*, const char*, va_list) { return 1; }

    ByteSource& source_;
    toff_t at_ = 0;
    std::uint64_t reads_ = 0;
};

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::uint32_t ChainWalk::Pages()
{
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return 0;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Ignore, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Ignore, nullptr);
    // "r": read; "m": not mapped, so that every read comes here and is
    // counted; "h": the header alone, the directories left to the walk.
    const std::unique_ptr<TIFF, Closer> tiff(
        TIFFClientOpenExt("", "rmh", this, Read, Write, Seek, Close, Size, Map, Unmap, options.get()));
    return tiff ? TIFFNumberOfDirectories(tiff.get()) : 0;
}

tsize_t ChainWalk::Read(thandle_t self, tdata_t buffer, tsize_t size)
{
    auto& walk = *static_cast<ChainWalk*>(self);
    if (size <= 0 || walk.reads_++ >= kReadsAllowed)
        return 0;
    try {
        const std::size_t got =
            walk.source_.ReadAt(walk.at_, {static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)});
        walk.at_ += got;
        return static_cast<tsize_t>(got);
    } catch (const Exception&) {
        return 0; // a file the system cannot read further ends the chain here
    }
}

toff_t ChainWalk::Seek(thandle_t self, toff_t offset, int whence)
{
    auto& walk = *static_cast<ChainWalk*>(self);
    return SeekCursor(walk.at_, walk.source_.Size(), offset, whence);
}

} // namespace
} // namespace formats

std::uint32_t TiffPageCount(ByteSource& source)
{
    std::array<std::uint8_t, 4> head{};
    if (!formats::IsTiff(formats::Bytes(head).first(source.ReadAt(0, head))))
        return 0;
    return formats::ChainWalk(source).Pages();
}
