// libtiff reading from memory through its client procedures, its errors
// kept on the handle and said in a sentence that names the file.
#include "formats/tiff/tiffmemory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/translate.h"

namespace formats {
namespace {

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

TiffMemory::TiffMemory(Bytes bytes, const std::string& fileName) : fileName_(fileName), cursor_{bytes}
{
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        Fail(fileName, Fault::NoMemory, _("for decoding its TIFF data"));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, this);
    // "r": read, mapped (the bytes are handed over as they lie), the
    // strips' sizes and offsets read as they are needed.
    tiff_ = TIFFClientOpenExt(fileName.c_str(), "r", &cursor_, Read, Write, Seek, Close, Size, Map, Unmap,
                              options.get());
    if (!tiff_)
        FailDecoding(_("its first directory cannot be read"));
}

TiffMemory::~TiffMemory()
{
    if (tiff_)
        TIFFClose(tiff_);
}

// libtiff's error, else the reason a call gave, else its first warning,
// which may say why where a call failed without an error.
void TiffMemory::FailDecoding(const char* fallback, const char* reason)
{
    const std::string why = !error_.empty()      ? error_
                            : reason && *reason  ? std::string(reason)
                            : !warning_.empty()  ? warning_
                                                 : std::string(fallback);
    Fail(fileName_, Fault::Damaged, _("its TIFF data cannot be decoded: %s"), why.c_str());
}

// "module: message"; the module is a function of libtiff's, or the file's
// name, which the sentence gives already.
void TiffMemory::Keep(std::string& first, const char* module, const char* format, va_list args) const
{
    if (!first.empty())
        return;
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    const bool named = module && *module && module != fileName_;
    first = named ? std::string(module) + ": " + message : std::string(message);
}

// Only the first error counts: those after it follow from it.
int TiffMemory::OnError(TIFF*, void* self, const char* module, const char* format, va_list args)
{
    auto& memory = *static_cast<TiffMemory*>(self);
    memory.Keep(memory.error_, module, format, args);
    return 1;
}

// A warning is about a tag the reader does not need or a field libtiff
// mends (an unknown tag, a wrong count), and is not shown for a picture that
// loads; what matters stops the decoding as an error.
int TiffMemory::OnWarning(TIFF*, void* self, const char* module, const char* format, va_list args)
{
    auto& memory = *static_cast<TiffMemory*>(self);
    memory.Keep(memory.warning_, module, format, args);
    return 1;
}

tsize_t TiffMemory::Read(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto& cursor = *static_cast<Cursor*>(handle);
    if (size <= 0 || cursor.at >= cursor.bytes.size())
        return 0;
    const std::size_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), cursor.bytes.size() - cursor.at);
    std::memcpy(buffer, cursor.bytes.data() + cursor.at, count);
    cursor.at += count;
    return static_cast<tsize_t>(count);
}

tsize_t TiffMemory::Write(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t SeekCursor(toff_t& at, toff_t size, toff_t offset, int whence)
{
    const toff_t base = whence == SEEK_CUR ? at : whence == SEEK_END ? size : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return static_cast<toff_t>(-1);
    // libtiff passes negative offsets of SEEK_CUR and SEEK_END as their two's complement.
    at = base + offset;
    return at;
}

toff_t TiffMemory::Seek(thandle_t handle, toff_t offset, int whence)
{
    auto& cursor = *static_cast<Cursor*>(handle);
    return SeekCursor(cursor.at, cursor.bytes.size(), offset, whence);
}

int TiffMemory::Close(thandle_t)
{
    return 0;
}

toff_t TiffMemory::Size(thandle_t handle)
{
    return static_cast<Cursor*>(handle)->bytes.size();
}

int TiffMemory::Map(thandle_t handle, tdata_t* base, toff_t* size)
{
    const auto& cursor = *static_cast<Cursor*>(handle);
    *base = const_cast<std::uint8_t*>(cursor.bytes.data()); // read only: the handle is opened for reading
    *size = cursor.bytes.size();
    return 1;
}

void TiffMemory::Unmap(thandle_t, tdata_t, toff_t) {}

} // namespace formats
