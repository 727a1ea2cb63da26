#include "cli/method.h"

#include "imaging/binarize.h"
#include "imaging/otsu.h"

std::unique_ptr<TBitmap> BinarizePage(const TBitmap& page, const MethodChoice& choice, MethodUsed& used)
{
    used = MethodUsed();
    used.method = choice.method;
    switch (choice.method) {
    case Method::Otsu:
        used.threshold = OtsuThreshold(page, kOtsuUnsplitThreshold);
        break;
    case Method::Global:
        used.threshold = choice.threshold;
        break;
    default:
        break;
    }
    return BinarizeBitmap(page, *used.threshold);
}
