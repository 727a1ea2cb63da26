#pragma once

#include "core/bitmap.h"

// A width x height extent in pixels.
struct TExtent {
    int width = 0;
    int height = 0;

    friend bool operator==(const TExtent&, const TExtent&) = default;
};

// The extent of a picture fitted whole into a box: scaled down only, never
// up, with its aspect kept, each side rounded and at least 1 pixel. An empty
// picture or box fits as nothing.
TExtent FittedExtent(TExtent picture, TExtent box);

// The source scaled down into result, at result's own size (no side larger
// than the source's), with a box filter: each result pixel is the rounded
// mean of the block of source pixels it covers, so a black-and-white picture
// turns grey where black and white mix. Reads every source byte once, in row
// order. The result's pixels are reused rather than taken anew, so that a
// caller scaling picture after picture to one size allocates nothing (a
// small bitmap taken anew would send the blocks kept for big ones back).
void ScaleDown(const TBitmap& source, TBitmap& result);
