/*
 * Turns text in one of four Windows code pages into UTF-8 through iconv. Text already in UTF-8 is
 * returned as its bytes; otherwise a converter is opened for this one call, takes the whole text
 * in a single step, and is closed on return or exception.
 */
#include "core/codepage.h"

#include <iconv.h>

#include <memory>
#include <type_traits>

#include "core/exception.h"
#include "core/translate.h"

namespace {

// iconv knows code pages by name; Windows code page numbers map to these.
const char* IconvName(unsigned codePage)
{
    switch (codePage) {
    case 950: return "CP950";
    case 936: return "CP936";
    case 932: return "CP932";
    case 1252: return "CP1252";
    default: throw Exception(Format(_("code page %u is not supported"), codePage));
    }
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Converter OpenConverter(unsigned codePage)
{
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage));
    // iconv_open signals failure with -1, not null, so this is tested before the unique_ptr takes
    // the handle; otherwise iconv_close would be called on it.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Exception(Format(_("code page %u cannot be converted to UTF-8"), codePage));
    return Converter(cd);
}

} // namespace

std::string ToUtf8(const AnsiString& text)
{
    if (text.CodePage() == AnsiString::CP_UTF8)
        return text.Bytes();
    const Converter converter = OpenConverter(text.CodePage());
    std::string in = text.Bytes();
    // One byte of a double-byte code page never needs more than 3 bytes of UTF-8.
    std::string out(3 * in.size(), '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    if (iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        throw Exception(Format(_("text is not valid in code page %u at byte %zu"), text.CodePage(),
                               in.size() - inLeft));
    // A two-byte CP950 character that becomes three bytes of UTF-8 leaves 3 of the 6 bytes
    // reserved unused, and they are cut here.
    out.resize(out.size() - outLeft);
    return out;
}
