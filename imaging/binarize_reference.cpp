/*
 * Rewrites a copy of the picture in place, each pixel judged from its own three bytes alone.
 */
#include "imaging/binarize.h"

std::unique_ptr<TBitmap> BinarizeBitmapReference(const TBitmap& source, int threshold)
{
    auto result = std::make_unique<TBitmap>();
    result->Assign(source);
    const int width = result->GetWidth();
    for (int y = 0; y < result->GetHeight(); ++y) {
        std::uint8_t* row = result->GetScanline(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = row + 3 * x;
            // The level is settled before any channel is overwritten, since all three feed it; at
            // threshold 100, luminance 100 gives 0 and 101 gives 255.
            const std::uint8_t level = PixelLuma(pixel[0], pixel[1], pixel[2]) > threshold ? 255 : 0;
            pixel[0] = level;
            pixel[1] = level;
            pixel[2] = level;
        }
    }
    return result;
}
