#pragma once

#include <memory>
#include <optional>

#include "cli/options.h"
#include "core/bitmap.h"

// The parameters a page was binarized with, as the report gives them.
struct MethodUsed {
    Method method = Method::Otsu;
    std::optional<int> threshold;    // the global threshold, chosen or given
    std::optional<int> window;       // the local methods' window, as applied (odd)
    std::optional<int> kThousandths; // Sauvola's and Wolf's k
    std::optional<int> percent;      // Bradley's t
    int despeckle = 0;
};

// Otsu's threshold of a page with no threshold that splits it (one luminance
// only, or all above 248): the middle, so that a blank light page comes out
// white and a dark one black.
inline constexpr int kOtsuUnsplitThreshold = 127;

// The page binarized as choice says, the despeckle after the method; used is
// told the parameters taken, the methods' defaults for those not given. The
// page is taken: a global threshold binarizes it where it lies.
std::unique_ptr<TBitmap> BinarizeAsChosen(TBitmap page, const MethodChoice& choice, MethodUsed& used);
