/*
 * Converts text from a Windows code page to UTF-8 with iconv, and builds strings from printf-style
 * formats. ToUtf8 hands back UTF-8 bytes as they are and sends the rest through a converter opened
 * for that one call. Both an unknown code page and invalid bytes end in an Exception.
 */
#include "platform/ansistring.h"

#include <iconv.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "platform/exception.h"

namespace {

// iconv knows code pages by name; Windows code page numbers map to these.
const char* IconvName(unsigned codePage)
{
    switch (codePage) {
    case 950: return "CP950";
    case 936: return "CP936";
    case 932: return "CP932";
    case 1252: return "CP1252";
    default: throw Exception("code page " + std::to_string(codePage) + " is not supported");
    }
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Converter OpenConverter(unsigned codePage)
{
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage));
    // iconv_open reports failure as -1 and not as null, so this is tested before the owner takes
    // the handle.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Exception("code page " + std::to_string(codePage) + " cannot be converted to UTF-8");
    return Converter(cd);
}

} // namespace

std::string AnsiString::ToUtf8() const
{
    if (codePage_ == CP_UTF8)
        return bytes_;
    const Converter converter = OpenConverter(codePage_);
    std::string in = bytes_;
    // One byte of a double-byte code page never needs more than 3 bytes of UTF-8.
    std::string out(3 * in.size(), '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    if (iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        throw Exception("text is not valid in code page " + std::to_string(codePage_) + " at byte " +
                        std::to_string(in.size() - inLeft));
    // Drops the unused tail: 2 bytes of CP950 that make one 3-byte character leave 3 of the 6
    // bytes reserved.
    out.resize(out.size() - outLeft);
    return out;
}

AnsiString& AnsiString::sprintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    // Replaced only after both passes, so an argument may point into the old bytes.
    bytes_ = std::move(text);
    codePage_ = CP_UTF8;
    return *this;
}
