#pragma once

#include "core/bitmap.h"

// The methods the page threshold offers: the three local thresholds, and
// the automatic one for pages, which has no parameters.
enum class PageMethod { Sauvola, Wolf, Bradley, Automatic };

struct PageSettings {
    PageMethod method = PageMethod::Sauvola;
    int window = 31;        // pixels a side of the square around each pixel
    int kThousandths = 340; // Sauvola's and Wolf's k, 0 to 1000
    int percent = 15;       // Bradley's
    int despeckle = 0;      // black specks of fewer pixels turn white; 0 = none
};

// The method's own defaults for a picture width pixels wide, the despeckle
// kept; the automatic method keeps them all.
PageSettings WithDefaults(PageSettings settings, PageMethod method, int width);

// The picture binarized with the settings, its specks removed.
TBitmap PageThresholded(const TBitmap& picture, const PageSettings& settings);
