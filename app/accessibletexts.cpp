/*
 * Hands fixed, translated texts to the two panes, the bar and the box through setters that take a
 * QString; nothing is kept here.
 */
#include "app/accessibletexts.h"

#include <QString>

#include "core/translate.h"
#include "window/controls.h"
#include "window/image.h"

namespace {

QString Text(const char* message)
{
    return QString::fromUtf8(message);
}

} // namespace

void SetAccessibleTexts(TImage& picture, TImage& result, TScrollBar& bar, TEdit& box)
{
    picture.SetAccessibleName(Text(_("Loaded picture")));
    picture.SetAccessibleDescription(Text(_("The picture loaded")));
    result.SetAccessibleName(Text(_("Binarized result")));
    result.SetAccessibleDescription(Text(_("The picture in black and white at the threshold")));
    bar.SetAccessibleName(Text(_("Binarization threshold")));
    // The range is written into the text, not read from the bar, so a bar of another range needs
    // another text here.
    bar.SetAccessibleDescription(Text(_("Chooses the binarization threshold, 0 to 248")));
    box.SetAccessibleName(Text(_("Threshold value")));
    box.SetAccessibleDescription(Text(_("Shows the binarization threshold as a number")));
}
