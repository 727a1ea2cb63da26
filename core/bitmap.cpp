/*
 * Keeps the pixels in a reference-counted block that is copied only when it must be. Resize always
 * takes a new block, Assign shares the source's, and the writable GetScanline first leaves a
 * shared block for its own copy. It also sets rowsHandedOut_, which makes later Assigns from this
 * bitmap copy in full.
 */
#include "core/bitmap.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "core/exception.h"
#include "core/pixelmemory.h"
#include "core/sizetext.h"
#include "core/translate.h"

namespace {

std::shared_ptr<std::uint8_t[]> NewPixels(std::size_t bytes, int width, int height)
{
    try {
        return AllocatePixels(bytes);
    } catch (const std::bad_alloc&) {
        throw Exception(Format(_("not enough memory for a %d x %d picture (%s)"), width, height,
                               SizeText(bytes).c_str()));
    }
}

} // namespace

void TBitmap::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw Exception(Format(_("the picture's size is invalid: %d x %d pixels"), width, height));
    const std::size_t stride = StrideFor(width);
    // Dividing first keeps stride * height from wrapping: 2147483647 pixels each way give a stride
    // of 6442450944 and about 1.4e19 bytes, past a 64-bit ptrdiff_t. The test for 0 guards the
    // division.
    if (height != 0 && stride > std::numeric_limits<std::ptrdiff_t>::max() / static_cast<std::size_t>(height))
        throw Exception(Format(_("the picture is too large: %d x %d pixels"), width, height));
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    // NewPixels may throw, so it runs before any member changes and a failed resize leaves the old
    // picture whole. Other bitmaps sharing the old block keep it.
    pixels_ = bytes != 0 ? NewPixels(bytes, width, height) : nullptr;
    rowsHandedOut_ = false;
    width_ = width;
    height_ = height;
    stride_ = stride;
}

void TBitmap::SetSize(int width, int height)
{
    Resize(width, height);
    if (pixels_)
        std::memset(pixels_.get(), 0, stride_ * static_cast<std::size_t>(height_));
}

void TBitmap::SetSizeForOverwrite(int width, int height)
{
    Resize(width, height);
    // A width of 5 uses 15 bytes of a 16-byte stride, so one byte a row is cleared; a width of 4
    // fills its 12 and needs no pass.
    const std::size_t used = 3 * static_cast<std::size_t>(width_);
    if (used == stride_)
        return;
    for (int y = 0; y < height_; ++y)
        std::memset(pixels_.get() + stride_ * static_cast<std::size_t>(y) + used, 0, stride_ - used);
}

// The source's sizes are zeroed along with its pointer, so it never claims rows it has no pixels
// for.
TBitmap::TBitmap(TBitmap&& source) noexcept
    : width_(std::exchange(source.width_, 0)), height_(std::exchange(source.height_, 0)),
      stride_(std::exchange(source.stride_, 0)), pixels_(std::move(source.pixels_)),
      rowsHandedOut_(std::exchange(source.rowsHandedOut_, false)),
      resolution_(std::exchange(source.resolution_, std::nullopt))
{
}

TBitmap& TBitmap::operator=(TBitmap&& source) noexcept
{
    // Moving onto itself would zero the sizes just read.
    if (this != &source) {
        width_ = std::exchange(source.width_, 0);
        height_ = std::exchange(source.height_, 0);
        stride_ = std::exchange(source.stride_, 0);
        pixels_ = std::move(source.pixels_);
        rowsHandedOut_ = std::exchange(source.rowsHandedOut_, false);
        resolution_ = std::exchange(source.resolution_, std::nullopt);
    }
    return *this;
}

// Needs a block to copy from: Assign tests for one, and in GetScanline a use count above 1 implies
// it.
std::shared_ptr<std::uint8_t[]> TBitmap::CopyOfPixels() const
{
    const std::size_t bytes = stride_ * static_cast<std::size_t>(height_);
    auto copy = NewPixels(bytes, width_, height_);
    std::memcpy(copy.get(), pixels_.get(), bytes);
    return copy;
}

void TBitmap::Assign(const TBitmap& source)
{
    if (this == &source)
        return;
    // Rows the source has handed out may still be written: those writes must not show here.
    pixels_ = source.rowsHandedOut_ && source.pixels_ ? source.CopyOfPixels() : source.pixels_;
    // The block is either a fresh copy or one with no writable rows out.
    rowsHandedOut_ = false;
    width_ = source.width_;
    height_ = source.height_;
    stride_ = source.stride_;
    resolution_ = source.resolution_;
}

void TBitmap::CheckRow(int y) const
{
    if (y < 0 || y >= height_)
        throw Exception(Format(TranslatePlural("scan line %d is outside the bitmap's %d row",
                                               "scan line %d is outside the bitmap's %d rows",
                                               static_cast<unsigned long>(height_)),
                               y, height_));
}

const std::uint8_t* TBitmap::GetScanline(int y) const
{
    CheckRow(y);
    return pixels_.get() + stride_ * static_cast<std::size_t>(y);
}

std::uint8_t* TBitmap::GetScanline(int y)
{
    CheckRow(y);
    if (pixels_.use_count() > 1)
        pixels_ = CopyOfPixels();
    // Stays set until a resize, Assign or move, since the caller may keep the pointer.
    rowsHandedOut_ = true;
    return pixels_.get() + stride_ * static_cast<std::size_t>(y);
}
