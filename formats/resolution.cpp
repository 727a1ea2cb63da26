/*
 * Converts pixels an inch or centimetre to whole pixels a metre, giving nothing if either axis is
 * out of range.
 */
#include "formats/resolution.h"

#include <cmath>
#include <cstdint>

namespace {

std::optional<std::uint32_t> PixelsPerMetre(double density, DensityUnit unit)
{
    // 72 an inch is 2834.6, so 2835.
    const double perMetre = std::round(unit == DensityUnit::Inch ? density / 0.0254 : density * 100);
    // Tested before the cast, which is undefined for out-of-range doubles.
    if (!(perMetre >= 1 && perMetre <= INT32_MAX)) // NaN fails too
        return std::nullopt;
    return static_cast<std::uint32_t>(perMetre);
}

} // namespace

std::optional<TResolution> ResolutionFromDensity(double x, double y, DensityUnit unit)
{
    const auto across = PixelsPerMetre(x, unit), down = PixelsPerMetre(y, unit);
    if (!across || !down)
        return std::nullopt;
    return TResolution{*across, *down};
}
