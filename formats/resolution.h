#pragma once

#include <optional>

#include "core/bitmap.h"

// A picture file's density as the bitmap holds it.

enum class DensityUnit { Inch, Centimetre };

// x and y pixels a unit as whole pixels a metre, rounded; nothing unless
// both give at least 1 and at most 2^31 - 1 (the most a PNG or BMP file can
// hold), as for a density of 0 that a file gives for "not known".
std::optional<TResolution> ResolutionFromDensity(double x, double y, DensityUnit unit);
