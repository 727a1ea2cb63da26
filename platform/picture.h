#pragma once

#include <functional>

#include "platform/ansistring.h"
#include "platform/bitmap.h"

// The content of an image pane: a picture held as a 24-bit bitmap.
class TPicture {
public:
    // Reads a BMP file whole and replaces the picture with it. On any failure
    // raises Exception naming the file, and the picture stays as it was.
    void LoadFromFile(const AnsiString& fileName);

    // The picture as a 24-bit bitmap; empty when nothing is loaded.
    const TBitmap& GetBitmap() const { return bitmap_; }

    // Takes a copy of bitmap as the picture.
    void Assign(const TBitmap& bitmap);

    bool Empty() const { return bitmap_.Empty(); }

    // Called after every change of the picture, so that its pane can repaint.
    std::function<void()> OnChange;

private:
    void Changed();

    TBitmap bitmap_;
};
