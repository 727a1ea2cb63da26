#pragma once

#include "core/bitmap.h"

// Puts a binarization's result, a non-empty bitmap of black and white
// pixels, on the system's clipboard as a picture.
void CopyResultToClipboard(const TBitmap& bitmap);
