/*
 * Binarizes a page by the chosen method and notes the parameters it really used. BinarizeAsChosen
 * starts the record, Decide takes the global, local or automatic path, and the despeckle step then
 * works on whichever result comes back. The page belongs to this code by then, which is what lets
 * the global paths overwrite its pixels.
 */
#include "cli/method.h"

#include <utility>

#include "imaging/binarize.h"
#include "imaging/despeckle.h"
#include "imaging/localthreshold.h"
#include "imaging/otsu.h"
#include "imaging/pageauto.h"

namespace {

LocalMethod LocalOf(Method method)
{
    return method == Method::Sauvola ? LocalMethod::Sauvola
           : method == Method::Wolf  ? LocalMethod::Wolf
                                     : LocalMethod::Bradley;
}

// The method's defaults for the page, with what the command line gives in their place.
std::unique_ptr<TBitmap> BinarizeLocally(const TBitmap& page, const MethodChoice& choice, MethodUsed& used)
{
    LocalThreshold settings = LocalDefaults(LocalOf(choice.method), page.GetWidth());
    settings.window = choice.window.value_or(settings.window);
    settings.kThousandths = choice.kThousandths.value_or(settings.kThousandths);
    settings.percent = choice.percent.value_or(settings.percent);
    // Rebuilt from the radius, so the figure is always odd: a radius of 15 gives 31.
    used.window = 2 * LocalRadius(settings.window) + 1; // the window as applied
    if (settings.method == LocalMethod::Bradley)
        used.percent = settings.percent;
    else
        used.kThousandths = settings.kThousandths;
    return BinarizeLocal(page, settings);
}

// A global threshold binarizes the page where it lies: the caller is done with it.
std::unique_ptr<TBitmap> BinarizedInPlace(TBitmap& page, int threshold)
{
    BinarizeInPlace(page, threshold);
    return std::make_unique<TBitmap>(std::move(page));
}

std::unique_ptr<TBitmap> Decide(TBitmap& page, const MethodChoice& choice, MethodUsed& used)
{
    switch (choice.method) {
    case Method::Otsu:
        used.threshold = OtsuThreshold(page, kOtsuUnsplitThreshold);
        return BinarizedInPlace(page, *used.threshold);
    case Method::Global:
        used.threshold = choice.threshold;
        return BinarizedInPlace(page, *used.threshold);
    case Method::Auto:
        return BinarizePage(page);
    case Method::Sauvola:
    case Method::Wolf:
    case Method::Bradley:
        // The local methods leave the switch for BinarizeLocally below; auto has returned by now
        // with no threshold, window, k or percent noted.
        break;
    }
    return BinarizeLocally(page, choice, used);
}

} // namespace

std::unique_ptr<TBitmap> BinarizeAsChosen(TBitmap page, const MethodChoice& choice, MethodUsed& used)
{
    // Starts from an empty record, so that no parameter of an earlier page stays in it; method and
    // despeckle are filled in before the steps that may throw.
    used = MethodUsed();
    used.method = choice.method;
    used.despeckle = choice.despeckle;
    std::unique_ptr<TBitmap> result = Decide(page, choice, used);
    Despeckle(*result, choice.despeckle);
    return result;
}
