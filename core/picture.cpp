/*
 * Loads a picture in two steps: decoding into a separate bitmap, then moving it in and notifying.
 * An exception in the first step therefore leaves the old picture untouched.
 */
#include "core/picture.h"

#include <utility>

#include "core/filebytes.h"
#include "core/pixelmemory.h"

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    Replace(Decode(fileName.Bytes(), nullptr));
}

TBitmap TPicture::Decode(const std::string& fileName, LoadProgress* progress) const
{
    FileBytes file(fileName);
    const PictureCheck fitsInMemory(
        [&fileName](const PictureNeeds& needs) {
            // The figures are read when the reader calls the check, so they reflect memory at that
            // moment, with the file already open.
            CheckPictureMemory(fileName, needs, AvailableMemory(ReadMemoryFigures()));
        },
        progress);
    return reader_(file, fileName, fitsInMemory);
}

void TPicture::Assign(const TBitmap& bitmap)
{
    bitmap_.Assign(bitmap);
    Changed();
}

// Moved in, not copied: the reader has written the bitmap's rows itself.
void TPicture::Replace(TBitmap bitmap)
{
    bitmap_ = std::move(bitmap);
    PreparePixels(bitmap_.GetStride() * static_cast<std::size_t>(bitmap_.GetHeight())); // for its first results
    Changed();
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange();
}
