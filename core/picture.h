#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/ansistring.h"
#include "core/bitmap.h"
#include "core/bytesource.h"
#include "core/loadprogress.h"
#include "core/memorybudget.h"

// The content of an image pane: a picture held as a 24-bit bitmap.
class TPicture {
public:
    // Decodes a picture file, reading from source only what it needs, or
    // raises Exception with a sentence that starts with fileName. It asks
    // check before it takes memory for the pixels. The readers of picture
    // formats live above this layer, so whoever makes a picture hands one in.
    using Reader = TBitmap (*)(ByteSource& source, std::string_view fileName, const PictureCheck& check);

    explicit TPicture(Reader reader) : reader_(reader) {}
    virtual ~TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Reads a picture file and replaces the picture with it. A picture that
    // the memory the system can give cannot hold, with the results of
    // binarizing it, is refused before its pixels are read. On any failure
    // raises Exception naming the file, and the picture stays as it was.
    virtual void LoadFromFile(const AnsiString& fileName);

    // The picture as a 24-bit bitmap; empty when nothing is loaded.
    const TBitmap& GetBitmap() const { return bitmap_; }

    // Takes a copy of bitmap as the picture.
    void Assign(const TBitmap& bitmap);

    bool Empty() const { return bitmap_.Empty(); }

    // Called after every change of the picture, so that its pane can repaint.
    std::function<void()> OnChange;

protected:
    // Decodes fileName into a new bitmap and leaves the picture alone, so it
    // may run on another thread while the picture is shown. progress, when
    // given, hears how far the decoder has got and can cancel it.
    TBitmap Decode(const std::string& fileName, LoadProgress* progress) const;

    void Replace(TBitmap bitmap);

    virtual void Changed();

private:
    Reader reader_;
    TBitmap bitmap_;
};
