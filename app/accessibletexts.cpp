#include "app/accessibletexts.h"

#include <QString>

#include "app/Unit1.h"
#include "core/translate.h"

namespace {

QString Text(const char* message)
{
    return QString::fromUtf8(message);
}

} // namespace

void SetAccessibleTexts(TForm1& form)
{
    form.Image1->SetAccessibleName(Text(_("Loaded picture")));
    form.Image1->SetAccessibleDescription(Text(_("The picture loaded")));
    form.Image2->SetAccessibleName(Text(_("Binarized result")));
    form.Image2->SetAccessibleDescription(Text(_("The picture in black and white at the threshold")));
    form.ScrollBar1->SetAccessibleName(Text(_("Binarization threshold")));
    form.ScrollBar1->SetAccessibleDescription(Text(_("Chooses the binarization threshold, 0 to 248")));
    form.Edit1->SetAccessibleName(Text(_("Threshold value")));
    form.Edit1->SetAccessibleDescription(Text(_("Shows the binarization threshold as a number")));
}
