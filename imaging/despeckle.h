#pragma once

#include "core/bitmap.h"

// Turns white (255, 255, 255) every 8-connected component of black (0, 0, 0)
// pixels that has fewer than minimumPixels pixels; any other colour counts
// as white. 0 (or less) leaves the bitmap as it is. One pass of labelling
// over the runs of black pixels, then one over the small components' runs.
void Despeckle(TBitmap& result, int minimumPixels);
