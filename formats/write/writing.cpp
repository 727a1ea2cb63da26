#include "formats/write/writing.h"

#include "core/exception.h"
#include "core/translate.h"

void FailToEncode(std::string_view fileName, const std::string& why)
{
    // TRANSLATORS: the file's name, then why the result cannot be written in its format.
    throw Exception(AnsiString(Format(_("%.*s: the result cannot be saved: %s"), static_cast<int>(fileName.size()),
                                      fileName.data(), why.c_str())));
}

void InvertPackedRow(std::uint8_t* row, int width)
{
    const std::size_t bytes = PackedRowBytes(width);
    for (std::size_t i = 0; i < bytes; ++i)
        row[i] = static_cast<std::uint8_t>(~row[i]);
    if (const int tail = width % 8; tail != 0)
        row[bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> tail);
}
