/*
 * Fills in a method's default parameters and binarizes a picture with the settings given. Both
 * reach the local thresholds through LocalOf; the automatic method bypasses them, and a despeckle
 * above 0 is applied after either.
 */
#include "app/pagethresholdsettings.h"

#include "imaging/despeckle.h"
#include "imaging/localthreshold.h"
#include "imaging/pageauto.h"

namespace {

// Automatic maps to Sauvola too, without effect: WithDefaults returns before asking, and
// PageThresholded then leaves the local parameters unused.
LocalMethod LocalOf(PageMethod method)
{
    switch (method) {
    case PageMethod::Wolf:
        return LocalMethod::Wolf;
    case PageMethod::Bradley:
        return LocalMethod::Bradley;
    default:
        return LocalMethod::Sauvola;
    }
}

} // namespace

PageSettings WithDefaults(PageSettings settings, PageMethod method, int width)
{
    settings.method = method;
    if (method == PageMethod::Automatic)
        return settings;
    const LocalThreshold defaults = LocalDefaults(LocalOf(method), width);
    settings.window = defaults.window;
    settings.kThousandths = defaults.kThousandths;
    settings.percent = defaults.percent;
    return settings;
}

TBitmap PageThresholded(const TBitmap& picture, const PageSettings& settings)
{
    const LocalThreshold local{LocalOf(settings.method), settings.window, settings.kThousandths, settings.percent};
    TBitmap result = std::move(settings.method == PageMethod::Automatic ? *BinarizePage(picture)
                                                                         : *BinarizeLocal(picture, local));
    // Changes result in place; 0 skips the step.
    if (settings.despeckle > 0)
        Despeckle(result, settings.despeckle);
    return result;
}
