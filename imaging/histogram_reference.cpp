/*
 * Counts every pixel straight into one histogram, row by row on the calling thread.
 */
#include "imaging/binarize.h"
#include "imaging/otsu.h"

LumaHistogram HistogramOfLumaReference(const TBitmap& picture)
{
    LumaHistogram histogram{};
    for (int y = 0; y < picture.GetHeight(); ++y) {
        const std::uint8_t* row = picture.GetScanline(y);
        // White (255, 255, 255) has luminance 254, the last of the 255 entries.
        for (int x = 0; x < picture.GetWidth(); ++x)
            ++histogram[static_cast<std::size_t>(PixelLuma(row[3 * x], row[3 * x + 1], row[3 * x + 2]))];
    }
    return histogram;
}
