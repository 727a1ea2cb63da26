#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// How finely a picture was scanned or is to be printed, as its file says:
// pixels a metre across and down, each at least 1.
struct TResolution {
    std::uint32_t xPixelsPerMetre = 0;
    std::uint32_t yPixelsPerMetre = 0;
    bool operator==(const TResolution&) const = default;
};

// A 24-bit bitmap: rows numbered from 0 at the top of the picture, pixel x of
// a row at bytes 3x, 3x+1, 3x+2 (blue, green, red). Rows are padded to a
// multiple of 4 bytes. Copies share their pixels until one side asks for
// writable rows, so handing a finished picture on costs no copy. A bitmap
// that has handed out writable rows is copied in full instead, so that a
// write through one of those rows never reaches a copy.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(const TBitmap& source) { Assign(source); }
    TBitmap& operator=(const TBitmap& source)
    {
        Assign(source);
        return *this;
    }
    // Takes source's pixels as they are, writable rows handed out included;
    // source is left empty.
    TBitmap(TBitmap&& source) noexcept;
    TBitmap& operator=(TBitmap&& source) noexcept;

    // Gives the bitmap a new size with all pixels zero (black).
    void SetSize(int width, int height);
    // Gives the bitmap a new size for a caller that writes every pixel: the
    // pixel bytes are left as they come, the row padding is zero as after
    // SetSize.
    void SetSizeForOverwrite(int width, int height);
    // SetSizeForOverwrite, then writeRow(y, row) for every row y from the
    // top, which writes the row's first 3 * width bytes; an empty bitmap has
    // no rows to write. A row's address is good only during its call:
    // nothing writable is handed out that outlives it, so the finished
    // bitmap still shares when copied.
    template <class WriteRow>
    void WriteRows(int width, int height, WriteRow writeRow)
    {
        SetSizeForOverwrite(width, height);
        for (int y = 0; !Empty() && y < height_; ++y)
            writeRow(y, pixels_.get() + stride_ * static_cast<std::size_t>(y));
    }
    // SetSizeForOverwrite, then writeAll(rowAt) once, where rowAt(y) gives
    // row y's address on the same terms as WriteRows: for a writer that
    // shares the rows out between threads.
    template <class WriteAll>
    void WriteAllRows(int width, int height, WriteAll writeAll)
    {
        SetSizeForOverwrite(width, height);
        writeAll([this](int y) { return pixels_.get() + stride_ * static_cast<std::size_t>(y); });
    }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Makes this bitmap a full copy of source: same size, same pixel bytes,
    // same resolution.
    void Assign(const TBitmap& source);

    // The resolution its file gave the picture, if it gave one; kept by
    // copies and moves, and left as it is by SetSize.
    const std::optional<TResolution>& GetResolution() const { return resolution_; }
    void SetResolution(const std::optional<TResolution>& resolution) { resolution_ = resolution; }

    // Address of row y's first byte. The writable form gives this bitmap its
    // own pixels first if they are shared, and from then on copies of it get
    // pixels of their own; its pointers stay valid until the next SetSize or
    // Assign on this bitmap.
    std::uint8_t* GetScanline(int y);
    const std::uint8_t* GetScanline(int y) const;

    // Bytes from the start of one row to the start of the next.
    std::size_t GetStride() const { return stride_; }

    // The stride of a bitmap width pixels wide: 3 bytes a pixel, padded to a
    // multiple of 4.
    static constexpr std::size_t StrideFor(int width)
    {
        return (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    }

private:
    // Checks the size and takes a block for it with its bytes as they come.
    void Resize(int width, int height);
    // A block of this bitmap's size holding a copy of its pixels.
    std::shared_ptr<std::uint8_t[]> CopyOfPixels() const;
    void CheckRow(int y) const;

    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    std::shared_ptr<std::uint8_t[]> pixels_;
    bool rowsHandedOut_ = false; // writable rows of pixels_ may be held by callers
    std::optional<TResolution> resolution_;
};
