// The reader's messages: the file's name, what the fault means to the user in
// one short clause, then the precise detail. Each clause, each detail and each
// way of joining them is a whole format string, so that each can be put into
// another language as it stands.
#include <cstdarg>
#include <cstdio>
#include <new>

#include "formats/bmp/format.h"
#include "core/exception.h"
#include "core/translate.h"

namespace formats {
namespace {

const char* Meaning(Fault fault)
{
    switch (fault) {
    case Fault::NotBmp: return _("not a BMP file");
    case Fault::NotPicture: return _("not a picture file this program reads");
    case Fault::Damaged: return _("the file is damaged");
    case Fault::TooLarge: return _("the picture is too large");
    case Fault::Unsupported: return _("this kind of BMP cannot be shown");
    case Fault::PictureUnsupported: return _("this kind of picture cannot be shown");
    case Fault::NoMemory: return _("not enough memory to read the picture");
    }
    return "";
}

} // namespace

// Should the message's own strings find no memory, std::bad_alloc goes on to
// ReadBmp, which says NoMemoryMessage instead.
void Fail(const std::string& fileName, Fault fault, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const VaListEnd end(args);
    const std::string detail = FormatArgs(format, args);
    // The file's name, the fault's meaning and the detail; what memory was
    // wanted for is an aside, the other details say what the fault is here.
    if (fault == Fault::NoMemory)
        // TRANSLATORS: the file's name, "not enough memory to read the picture", what the memory was for.
        throw Exception(AnsiString(Format(_("%s: %s (%s)"), fileName.c_str(), Meaning(fault), detail.c_str())));
    // TRANSLATORS: the file's name, what is wrong with it ("the file is damaged"), the detail.
    throw Exception(AnsiString(Format(_("%s: %s: %s"), fileName.c_str(), Meaning(fault), detail.c_str())));
}

void FailUnreadKind(const std::string& fileName, std::string_view kind)
{
    // TRANSLATORS: the file's name, then a kind of file, such as "GIF", "WebP", "PDF".
    throw Exception(AnsiString(Format(_("%s: %.*s files cannot be read; this program reads BMP, PNG, JPEG and TIFF files"),
                                      fileName.c_str(), static_cast<int>(kind.size()), kind.data())));
}

AnsiString NoMemoryMessage(std::string_view fileName) noexcept
{
    try {
        // TRANSLATORS: the file's name, "not enough memory to read the picture".
        return AnsiString(Format(_("%.*s: %s"), static_cast<int>(fileName.size()), fileName.data(),
                                    Meaning(Fault::NoMemory)));
    } catch (const std::bad_alloc&) {
        // Short enough to need no memory of its own.
        // TRANSLATORS: at most 15 bytes of UTF-8 (5 Chinese characters), said when even the message finds no memory.
        return AnsiString(_("out of memory"));
    }
}

std::string Grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

} // namespace formats
