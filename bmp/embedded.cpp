// Pixel data that is a whole PNG or JPEG picture.
#include "bmp/format.h"

namespace bmp {

TBitmap DecodeEmbedded(Bytes, const Layout& layout, const std::string& fileName)
{
    Fail(fileName, layout.coding == Coding::Png ? "unsupported compression: an embedded PNG picture (compression 5)"
                                                : "unsupported compression: an embedded JPEG picture (compression 4)");
}

} // namespace bmp
