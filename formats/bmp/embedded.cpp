// Pixel data that is a whole PNG or JPEG picture, decoded as such a file of
// its own is, under the rules of embedded pictures.
#include <cassert>

#include "formats/bmp/format.h"
#include "formats/stream.h"

namespace formats {
namespace {

const char* KindName(Coding coding)
{
    return coding == Coding::Png ? "PNG" : "JPEG";
}

// The picture's bytes: as many as the header's image size gives, or, where it
// gives none, the rest of the file.
Bytes Stream(Bytes bytes, const Layout& layout, const std::string& fileName)
{
    const Bytes rest = bytes.subspan(layout.pixelOffset);
    const char* kind = KindName(layout.coding);
    if (layout.imageSize == 0) {
        if (rest.empty())
            Fail(fileName, Fault::Damaged, _("it ends at byte %zu, where its embedded %s picture should start"),
                 bytes.size(), kind);
        return rest;
    }
    if (layout.imageSize > rest.size())
        Fail(fileName, Fault::Damaged, _("its embedded %s picture ends at byte %zu of %u"), kind, rest.size(),
             layout.imageSize);
    return rest.first(layout.imageSize);
}

} // namespace

TBitmap DecodeEmbedded(Bytes bytes, const Layout& layout, const PictureCheck& check, const std::string& fileName)
{
    assert(IsEmbedded(layout.coding));
    const Bytes stream = Stream(bytes, layout, fileName);
    const StreamOrigin origin{fileName, check, bytes.size(), StreamSize{layout.width, layout.height}};
    return layout.coding == Coding::Png ? DecodePng(stream, origin) : DecodeJpeg(stream, origin);
}

} // namespace formats
