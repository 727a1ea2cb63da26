/*
 * Fills a picture from a file or from another bitmap and then calls OnChange if one is set. A file
 * is decoded into a local bitmap first, so when decoding throws, the old picture stays and no
 * change is announced.
 */
#include "platform/picture.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/exception.h"

namespace {

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw Exception(fileName + ": cannot be opened: " + std::strerror(errno));
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        throw Exception(fileName + ": cannot be read: " + std::strerror(errno));
    return bytes;
}

} // namespace

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    const std::vector<std::uint8_t> bytes = ReadWholeFile(fileName.Bytes());
    TBitmap loaded = ReadBmp(bytes, fileName.Bytes());
    // Shares the pixel block instead of copying it; loaded gives up its share on return.
    bitmap_.Assign(loaded);
    Changed();
}

void TPicture::Assign(const TBitmap& bitmap)
{
    bitmap_.Assign(bitmap);
    Changed();
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange();
}
