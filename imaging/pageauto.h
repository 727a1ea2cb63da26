#pragma once

#include <memory>

#include "core/bitmap.h"

// Black and white for a photographed or scanned page whose light is uneven,
// whose paper is stained or whose ink is faded, with nothing to set: the
// paper's brightness is estimated on a reduced grid and divided out, and
// each pixel is then judged against the ink and the paper around it. The
// result is the source's size, black (0, 0, 0) for ink and white elsewhere,
// the same bytes whatever the number of threads; the source is only read.
std::unique_ptr<TBitmap> BinarizePage(const TBitmap& source);
