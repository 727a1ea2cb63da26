#include "core/picture.h"

#include "core/filebytes.h"

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    const FileBytes bytes = FileBytes::Read(fileName.Bytes());
    bitmap_ = reader_(bytes.Span(), fileName.Bytes());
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
