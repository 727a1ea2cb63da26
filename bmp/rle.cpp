// RLE8 and RLE4 pixel data: runs, absolute runs, end of line, delta and end
// of picture. Rows are stored bottom-up; pixels the data skips stay black; a
// run that would write outside its row or the picture is an error.
#include <algorithm>
#include <cstring>

#include "bmp/format.h"

namespace bmp {
namespace {

class RleDecoder {
public:
    RleDecoder(Bytes bytes, const Layout& layout, TBitmap& bitmap, const std::string& fileName)
        : bytes_(bytes), layout_(layout), bitmap_(bitmap), fileName_(fileName), at_(layout.pixelOffset),
          rle4_(layout.coding == Coding::Rle4)
    {
    }

    void Run()
    {
        for (;;) {
            if (bytes_.size() - at_ < 2) {
                if (Complete())
                    return;
                CutShort();
            }
            const unsigned count = bytes_[at_], value = bytes_[at_ + 1];
            start_ = at_;
            at_ += 2;
            if (count > 0) {
                std::uint8_t* dst = Target(count, "run");
                for (unsigned i = 0; i < count; ++i)
                    Put(dst, i, rle4_ ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
                x_ += count;
                continue;
            }
            switch (value) {
            case 0: // end of line
                x_ = 0;
                ++y_;
                if (y_ > static_cast<unsigned>(layout_.height))
                    Overrun("an end of line", "below the last row");
                break;
            case 1: // end of picture
                return;
            case 2: { // delta
                if (bytes_.size() - at_ < 2)
                    CutShort();
                const unsigned dx = bytes_[at_], dy = bytes_[at_ + 1];
                at_ += 2;
                const auto width = static_cast<unsigned>(layout_.width), height = static_cast<unsigned>(layout_.height);
                if (dx > width - x_ || dy > height - y_ || (dy == height - y_ && x_ + dx > 0))
                    Overrun("a delta", "outside the picture");
                x_ += dx;
                y_ += dy;
                break;
            }
            default: { // absolute run of `value` pixels
                const std::size_t dataBytes = rle4_ ? (value + 1) / 2 : value;
                const std::size_t padded = (dataBytes + 1) & ~std::size_t{1};
                if (bytes_.size() - at_ < dataBytes)
                    CutShort();
                std::uint8_t* dst = Target(value, "literal run");
                const std::uint8_t* src = bytes_.data() + at_;
                for (unsigned i = 0; i < value; ++i)
                    Put(dst, i, rle4_ ? (i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15) : src[i]);
                x_ += value;
                at_ += std::min(padded, bytes_.size() - at_);
            }
            }
        }
    }

private:
    // All rows written: the data may end here without an end-of-picture mark.
    bool Complete() const
    {
        const auto height = static_cast<unsigned>(layout_.height);
        return y_ >= height || (y_ == height - 1 && x_ == static_cast<unsigned>(layout_.width));
    }

    // Where a run of count pixels starts, after checking that it fits its row.
    std::uint8_t* Target(unsigned count, const char* what)
    {
        if (y_ >= static_cast<unsigned>(layout_.height))
            Overrun(what, "below the last row");
        if (count > static_cast<unsigned>(layout_.width) - x_)
            Overrun(what, "past the end of its row");
        return bitmap_.GetScanline(layout_.height - 1 - static_cast<int>(y_)) + 3 * static_cast<std::size_t>(x_);
    }

    void Put(std::uint8_t* dst, unsigned i, unsigned index) const
    {
        std::memcpy(dst + 3 * i, layout_.palette.data() + 3 * index, 3);
    }

    [[noreturn]] void Overrun(const char* what, const char* where) const
    {
        Fail(fileName_, "invalid RLE pixel data: " + std::string(what) + " at byte " +
                            std::to_string(start_ - layout_.pixelOffset) + " of the pixel data would go " + where +
                            " (row " + std::to_string(y_) + " from the bottom, column " + std::to_string(x_) + ")");
    }

    [[noreturn]] void CutShort() const
    {
        Fail(fileName_, "the file is cut short: its pixel data ends at byte " +
                            std::to_string(bytes_.size() - layout_.pixelOffset) + ", in row " + std::to_string(y_) +
                            " from the bottom of " + std::to_string(layout_.height) +
                            ", before the end-of-picture mark");
    }

    Bytes bytes_;
    const Layout& layout_;
    TBitmap& bitmap_;
    const std::string& fileName_;
    std::size_t at_;
    std::size_t start_ = 0; // where the current code starts
    bool rle4_;
    unsigned x_ = 0; // column of the next pixel
    unsigned y_ = 0; // row from the bottom
};

} // namespace

void DecodeRle(Bytes bytes, const Layout& layout, TBitmap& bitmap, const std::string& fileName)
{
    RleDecoder(bytes, layout, bitmap, fileName).Run();
}

} // namespace bmp
