#include "app/clipboard.h"

#include <cassert>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "core/exception.h"
#include "core/translate.h"
#include "formats/write/encode.h"

void CopyResultToClipboard(const TBitmap& bitmap)
{
    assert(!bitmap.Empty());
    // One bit a pixel, a 24th of the bitmap; the clipboard offers it as PNG.
    QImage image(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_Mono);
    if (image.isNull())
        throw Exception(AnsiString(_("There is not enough memory to copy the result.")));
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        PackBlackAndWhiteRow(bitmap.GetScanline(y), bitmap.GetWidth(), image.scanLine(y));
    QGuiApplication::clipboard()->setImage(image);
}
