/*
 * Swaps a pane's picture only after WaitForLoad returns a bitmap, so a failed decode leaves the
 * old one and skips OnLoad.
 */
#include "window/panepicture.h"

#include <cstdint>

#include "window/qtext.h"

void TPanePicture::LoadFromFile(const AnsiString& fileName)
{
    try {
        Replace(WaitForLoad(ToQString(fileName), pane_, delays_,
                            [this, &fileName](LoadProgress& progress) { return Decode(fileName.Bytes(), &progress); }));
    } catch (const LoadCancelled&) {
        return;
    }
    if (OnLoad)
        OnLoad();
}

void TPanePicture::Changed()
{
    // Widened before multiplying: 50000 by 50000 pixels would overflow an int.
    held_.SetPixels(std::uint64_t(GetBitmap().GetWidth()) * std::uint64_t(GetBitmap().GetHeight()));
    TPicture::Changed();
}
