// The figures of a picture from its headers alone, for showing a file before
// it is loaded: the headers are checked as for loading, the pixel data is not read.
#include "bmp/bmp.h"
#include "bmp/format.h"

BmpInfo ReadBmpInfo(std::span<const std::uint8_t> bytes, std::string_view fileName)
{
    const bmp::Layout layout = bmp::ReadLayout(bytes, std::string(fileName), kBmpMaxPixels);
    BmpInfo info;
    info.width = layout.width;
    info.height = layout.height;
    if (layout.coding == bmp::Coding::Png)
        info.embedded = "PNG";
    else if (layout.coding == bmp::Coding::Jpeg)
        info.embedded = "JPEG";
    else
        info.bitsPerPixel = layout.bitsPerPixel;
    return info;
}
