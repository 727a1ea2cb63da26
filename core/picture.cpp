#include "core/picture.h"

#include "core/filebytes.h"
#include "core/pixelmemory.h"

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    const std::string& name = fileName.Bytes();
    FileBytes file(name);
    const PictureCheck fitsInMemory = [&name](const PictureNeeds& needs) {
        CheckPictureMemory(name, needs, AvailableMemory(ReadMemoryFigures()));
    };
    // Moved in, not copied: the reader has written the bitmap's rows itself.
    bitmap_ = reader_(file, name, fitsInMemory);
    PreparePixels(bitmap_.GetStride() * static_cast<std::size_t>(bitmap_.GetHeight())); // for its first results
    Changed();
}

void TPicture::Assign(const TBitmap& bitmap)
{
    bitmap_.Assign(bitmap);
    Changed();
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange();
}
