#include "core/bitmap.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/exception.h"
#include "core/pixelmemory.h"

namespace {

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::shared_ptr<std::uint8_t[]> NewPixels(std::size_t bytes, int width, int height)
{
    try {
        return AllocatePixels(bytes);
    } catch (const std::bad_alloc&) {
        throw Exception("not enough memory for a " + SizeText(width, height) + " bitmap");
    }
}

} // namespace

void TBitmap::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw Exception("invalid bitmap size " + SizeText(width, height));
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (height != 0 && stride > std::numeric_limits<std::ptrdiff_t>::max() / static_cast<std::size_t>(height))
        throw Exception("bitmap size " + SizeText(width, height) + " is too large");
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    pixels_ = bytes != 0 ? NewPixels(bytes, width, height) : nullptr;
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
    const std::size_t used = 3 * static_cast<std::size_t>(width_);
    if (used == stride_)
        return;
    for (int y = 0; y < height_; ++y)
        std::memset(pixels_.get() + stride_ * static_cast<std::size_t>(y) + used, 0, stride_ - used);
}

void TBitmap::Assign(const TBitmap& source)
{
    width_ = source.width_;
    height_ = source.height_;
    stride_ = source.stride_;
    pixels_ = source.pixels_;
}

void TBitmap::CheckRow(int y) const
{
    if (y < 0 || y >= height_)
        throw Exception("scan line " + std::to_string(y) + " is outside the bitmap's " +
                        std::to_string(height_) + " rows");
}

const std::uint8_t* TBitmap::GetScanline(int y) const
{
    CheckRow(y);
    return pixels_.get() + stride_ * static_cast<std::size_t>(y);
}

std::uint8_t* TBitmap::GetScanline(int y)
{
    CheckRow(y);
    if (pixels_.use_count() > 1) {
        const std::size_t bytes = stride_ * static_cast<std::size_t>(height_);
        auto own = NewPixels(bytes, width_, height_);
        std::memcpy(own.get(), pixels_.get(), bytes);
        pixels_ = std::move(own);
    }
    return pixels_.get() + stride_ * static_cast<std::size_t>(y);
}
