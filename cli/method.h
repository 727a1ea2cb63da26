#pragma once

#include <memory>
#include <optional>

#include "cli/options.h"
#include "core/bitmap.h"

// The parameters a page was binarized with, as the report gives them.
struct MethodUsed {
    Method method = Method::Otsu;
    std::optional<int> threshold; // the global threshold, chosen or given
    std::optional<int> window;
    std::optional<double> k;
    std::optional<double> percent;
    int despeckle = 0;
};

// Otsu's threshold of a page with no threshold that splits it (one luminance
// only, or all above 248): the middle, so that a blank light page comes out
// white and a dark one black.
inline constexpr int kOtsuUnsplitThreshold = 127;

// The page binarized as choice says; used is told the parameters taken.
std::unique_ptr<TBitmap> BinarizePage(const TBitmap& page, const MethodChoice& choice, MethodUsed& used);
