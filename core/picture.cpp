#include "core/picture.h"

#include <cassert>
#include <utility>

#include "core/filebytes.h"
#include "core/pixelmemory.h"

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    const Decode decode = [this, &fileName](LoadProgress* progress) { return DecodeFile(fileName.Bytes(), progress); };
    try {
        Replace(loader_ ? loader_(fileName, decode) : decode(nullptr));
    } catch (const LoadCancelled&) {
        return;
    }
    fileName_ = fileName;
    if (OnLoad)
        OnLoad();
}

// Leaves the picture alone, so that it may run on another thread while the
// picture is shown.
TBitmap TPicture::DecodeFile(const std::string& fileName, LoadProgress* progress) const
{
    assert(reader_ && "a picture is given its reader before it loads");
    FileBytes file(fileName);
    const PictureCheck fitsInMemory(
        [&fileName](const PictureNeeds& needs) {
            CheckPictureMemory(fileName, needs, AvailableMemory(ReadMemoryFigures()));
        },
        progress);
    return reader_(file, fileName, fitsInMemory);
}

void TPicture::Assign(const TBitmap& bitmap)
{
    bitmap_.Assign(bitmap);
    fileName_ = {};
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
