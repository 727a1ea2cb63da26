#include "cli/method.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/pool.h"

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
    used.window = std::max(settings.window, 1) / 2 * 2 + 1; // an even window is taken one wider
    if (settings.method == LocalMethod::Bradley)
        used.percent = settings.percent;
    else
        used.kThousandths = settings.kThousandths;
    return BinarizeLocal(page, settings);
}

// The page made its own result, as BinarizeBitmap would make it. A result
// block of its own would be fresh memory, which the system clears page by
// page on first touch: for a 24-megapixel page that costs more than the
// binarizing. Each row goes through a row of its thread's own, as the row
// kernel cannot work in place, and is copied back while still in the cache.
std::unique_ptr<TBitmap> BinarizeInPlace(TBitmap& page, int threshold)
{
    if (page.Empty())
        return std::make_unique<TBitmap>(std::move(page));
    const int width = page.GetWidth();
    const std::size_t stride = page.GetStride(), bytes = 3 * static_cast<std::size_t>(width);
    std::uint8_t* const pixels = page.GetScanline(0); // the page's own pixels from here on, shared with none
    ForEachRowRange(width, page.GetHeight(), [&](int first, int last) {
        std::vector<std::uint8_t> binarized(bytes);
        for (int y = first; y < last; ++y) {
            std::uint8_t* row = pixels + stride * static_cast<std::size_t>(y);
            BinarizeRow(row, binarized.data(), static_cast<std::size_t>(width), threshold);
            std::memcpy(row, binarized.data(), bytes);
        }
    });
    return std::make_unique<TBitmap>(std::move(page));
}

std::unique_ptr<TBitmap> Decide(TBitmap& page, const MethodChoice& choice, MethodUsed& used)
{
    switch (choice.method) {
    case Method::Otsu:
        used.threshold = OtsuThreshold(page, kOtsuUnsplitThreshold);
        return BinarizeInPlace(page, *used.threshold);
    case Method::Global:
        used.threshold = choice.threshold;
        return BinarizeInPlace(page, *used.threshold);
    case Method::Auto:
        return BinarizePage(page);
    case Method::Sauvola:
    case Method::Wolf:
    case Method::Bradley:
        break;
    }
    return BinarizeLocally(page, choice, used);
}

} // namespace

std::unique_ptr<TBitmap> BinarizeAsChosen(TBitmap page, const MethodChoice& choice, MethodUsed& used)
{
    used = MethodUsed();
    used.method = choice.method;
    used.despeckle = choice.despeckle;
    const std::optional<TResolution> resolution = page.GetResolution();
    std::unique_ptr<TBitmap> result = Decide(page, choice, used);
    result->SetResolution(resolution); // whichever method made it, the page's own
    Despeckle(*result, choice.despeckle);
    return result;
}
