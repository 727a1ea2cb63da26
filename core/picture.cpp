#include "core/picture.h"

#include "core/filebytes.h"

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    const std::string& name = fileName.Bytes();
    FileBytes file(name);
    const PictureCheck fitsInMemory = [&name](const PictureNeeds& needs) {
        CheckPictureMemory(name, needs, AvailableMemory(ReadMemoryFigures()));
    };
    // Moved in, not copied: the reader has written the bitmap's rows itself.
    bitmap_ = reader_(file, name, fitsInMemory);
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
