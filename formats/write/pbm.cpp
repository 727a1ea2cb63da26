/*
 * Writes the text header and packs the rows behind it from the top, inverted because PBM has 1 for
 * black; fileName goes unused, as no picture is refused here.
 */
#include <algorithm>
#include <cassert>
#include <string>

#include "formats/write/encode.h"
#include "formats/write/writing.h"

std::vector<std::uint8_t> EncodeBlackAndWhitePbm(const TBitmap& bitmap, std::string_view /*fileName*/)
{
    assert(!bitmap.Empty());
    // One space and one newline, no comment: the smallest header every reader takes.
    const std::string header =
        "P4\n" + std::to_string(bitmap.GetWidth()) + ' ' + std::to_string(bitmap.GetHeight()) + '\n';
    const std::size_t stride = PackedRowBytes(bitmap.GetWidth());
    // 10 x 3 pixels take an 8-byte header and 3 rows of 2 bytes, 14 in all.
    std::vector<std::uint8_t> out(header.size() + stride * static_cast<std::size_t>(bitmap.GetHeight()));
    std::copy(header.begin(), header.end(), out.begin());
    std::uint8_t* const rows = out.data() + header.size();
    PackBlackAndWhiteRows(bitmap, true, [&](int y) { return rows + stride * static_cast<std::size_t>(y); });
    return out;
}
