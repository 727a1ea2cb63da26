#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "core/ansistring.h"
#include "core/bitmap.h"

// The content of an image pane: a picture held as a 24-bit bitmap.
class TPicture {
public:
    // Decodes the bytes of a whole picture file, or raises Exception with a
    // sentence that starts with fileName. The readers of picture formats
    // live above this layer, so whoever makes a picture hands one in.
    using Reader = TBitmap (*)(std::span<const std::uint8_t> bytes, std::string_view fileName);

    explicit TPicture(Reader reader) : reader_(reader) {}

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

    Reader reader_;
    TBitmap bitmap_;
};
