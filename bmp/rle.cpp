// RLE8, RLE4 and OS/2 RLE24 pixel data: runs of one value, literal runs, end
// of line, delta and end of picture. Rows are stored bottom-up; pixels the
// data skips stay black.
//
// Runs are clipped at the end of their row, as other readers do: widely used
// encoders code each row's padding bytes as pixels too, so the last run of a
// row may reach a few pixels past its end. The pixels past the end are
// dropped (a literal run's bytes and padding are still read past), and so is
// every further run on that row until an end of line or a delta. A delta that
// moves right past the end of the row stops at the end, as Firefox and GIMP
// do, rather than wrapping onto the next row or ending the data. A code that
// moves past the top of the picture (an end of line on its last row, a delta
// out of it) ends the data, keeping what was written. Data that ends before
// the picture is complete is an error. Nothing is written outside the bitmap.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "bmp/format.h"

namespace bmp {
namespace {

// The three codings differ only in how a run's value and a literal run's
// pixels are stored. Fill and Copy write count pixels at dst; the caller has
// clipped count to the row.

// One palette index a byte.
struct Rle8 {
    static constexpr std::size_t kValueBytes = 1; // after a run's count

    static std::size_t LiteralBytes(unsigned count) { return count; }

    static void Fill(std::uint8_t* dst, unsigned count, const std::uint8_t* value, const std::uint8_t* palette)
    {
        const std::uint8_t* colour = palette + 3 * value[0];
        for (unsigned i = 0; i < count; ++i)
            std::memcpy(dst + 3 * i, colour, 3);
    }

    static void Copy(std::uint8_t* dst, unsigned count, const std::uint8_t* src, const std::uint8_t* palette)
    {
        for (unsigned i = 0; i < count; ++i)
            std::memcpy(dst + 3 * i, palette + 3 * src[i], 3);
    }
};

// Two palette indices a byte, the high nibble first; a run alternates the two
// of its byte.
struct Rle4 {
    static constexpr std::size_t kValueBytes = 1;

    static std::size_t LiteralBytes(unsigned count) { return (std::size_t{count} + 1) / 2; }

    static void Fill(std::uint8_t* dst, unsigned count, const std::uint8_t* value, const std::uint8_t* palette)
    {
        const std::uint8_t* first = palette + 3 * (value[0] >> 4);
        const std::uint8_t* second = palette + 3 * (value[0] & 15);
        unsigned i = 0;
        for (; i + 1 < count; i += 2) {
            std::memcpy(dst + 3 * i, first, 3);
            std::memcpy(dst + 3 * i + 3, second, 3);
        }
        if (i < count)
            std::memcpy(dst + 3 * i, first, 3);
    }

    static void Copy(std::uint8_t* dst, unsigned count, const std::uint8_t* src, const std::uint8_t* palette)
    {
        for (unsigned i = 0; i < count; ++i) {
            const unsigned index = i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15;
            std::memcpy(dst + 3 * i, palette + 3 * index, 3);
        }
    }
};

// Blue, green and red bytes, in the bitmap's own order.
struct Rle24 {
    static constexpr std::size_t kValueBytes = 3;

    static std::size_t LiteralBytes(unsigned count) { return 3 * std::size_t{count}; }

    static void Fill(std::uint8_t* dst, unsigned count, const std::uint8_t* value, const std::uint8_t*)
    {
        for (unsigned i = 0; i < count; ++i)
            std::memcpy(dst + 3 * i, value, 3);
    }

    static void Copy(std::uint8_t* dst, unsigned count, const std::uint8_t* src, const std::uint8_t*)
    {
        std::memcpy(dst, src, 3 * std::size_t{count});
    }
};

template <class Format>
class RleDecoder {
public:
    RleDecoder(Bytes bytes, const Layout& layout, TBitmap& bitmap, const std::string& fileName)
        : bytes_(bytes), layout_(layout), bitmap_(bitmap), fileName_(fileName),
          width_(static_cast<unsigned>(layout.width)), height_(static_cast<unsigned>(layout.height)),
          at_(layout.pixelOffset)
    {
        FindRow();
    }

    void Run()
    {
        while (y_ < height_) {
            start_ = at_;
            if (Left() < 2) {
                if (y_ == height_ - 1 && x_ == width_)
                    return; // every row written: the end-of-picture mark may be missing
                CutShort(nullptr);
            }
            const unsigned count = bytes_[at_];
            if (count > 0) {
                EncodedRun(count);
                continue;
            }
            const unsigned escape = bytes_[at_ + 1];
            at_ += 2;
            switch (escape) {
            case 0: EndOfLine(); break;
            case 1: return; // end of picture
            case 2: Delta(); break;
            default: LiteralRun(escape);
            }
        }
    }

private:
    // count pixels of one value.
    void EncodedRun(unsigned count)
    {
        const std::uint8_t* value = Take(1 + Format::kValueBytes, "a run") + 1;
        std::uint8_t* dst = Target();
        Format::Fill(dst, Clip(count), value, layout_.palette.data());
    }

    // count pixels stored one by one, padded to an even count of bytes.
    void LiteralRun(unsigned count)
    {
        const std::size_t dataBytes = Format::LiteralBytes(count);
        const std::uint8_t* src = Take(dataBytes, "a literal run");
        std::uint8_t* dst = Target();
        Format::Copy(dst, Clip(count), src, layout_.palette.data());
        at_ += std::min(dataBytes % 2, Left()); // the padding of the data's last code may be missing
    }

    void EndOfLine()
    {
        x_ = 0;
        ++y_;
        FindRow();
    }

    void Delta()
    {
        const std::uint8_t* move = Take(2, "a delta");
        const unsigned dx = move[0], dy = move[1];
        x_ = std::min(x_ + dx, width_);
        y_ += dy; // past the top, it ends the data
        FindRow();
    }

    std::size_t Left() const { return bytes_.size() - at_; }

    // The next n bytes of the current code, which must all be present.
    const std::uint8_t* Take(std::size_t n, const char* code)
    {
        if (Left() < n)
            CutShort(code);
        const std::uint8_t* taken = bytes_.data() + at_;
        at_ += n;
        return taken;
    }

    void FindRow()
    {
        if (y_ < height_)
            row_ = bitmap_.GetScanline(static_cast<int>(height_ - 1 - y_));
    }

    std::uint8_t* Target() const { return row_ + 3 * std::size_t{x_}; }

    // How many of count pixels from the current column fit in the row; moves
    // the column past them.
    unsigned Clip(unsigned count)
    {
        const unsigned kept = std::min(count, width_ - x_);
        x_ += kept;
        return kept;
    }

    // code: the code the data ends inside, or null when it ends between codes.
    [[noreturn]] void CutShort(const char* code) const
    {
        const std::string inside = code ? " inside " + std::string(code) + " that starts at byte " + Offset(start_)
                                        : std::string();
        Fail(fileName_, "the file is cut short: its pixel data ends at byte " + Offset(bytes_.size()) + inside +
                            ", in row " + std::to_string(y_) + " from the bottom of " + std::to_string(height_) +
                            ", before the end-of-picture mark");
    }

    // A place in the file as a byte of the pixel data.
    std::string Offset(std::size_t at) const { return std::to_string(at - layout_.pixelOffset); }

    Bytes bytes_;
    const Layout& layout_;
    TBitmap& bitmap_;
    const std::string& fileName_;
    const unsigned width_, height_;
    std::size_t at_;        // the next byte to read
    std::size_t start_ = 0; // where the current code starts
    unsigned x_ = 0;        // column of the next pixel; width_ once the row is full
    unsigned y_ = 0;        // row from the bottom; height_ or more once past the top
    std::uint8_t* row_ = nullptr; // row y_ of the bitmap
};

} // namespace

void DecodeRle(Bytes bytes, const Layout& layout, TBitmap& bitmap, const std::string& fileName)
{
    assert(IsRle(layout.coding));
    if (layout.coding == Coding::Rle8)
        RleDecoder<Rle8>(bytes, layout, bitmap, fileName).Run();
    else if (layout.coding == Coding::Rle4)
        RleDecoder<Rle4>(bytes, layout, bitmap, fileName).Run();
    else
        RleDecoder<Rle24>(bytes, layout, bitmap, fileName).Run();
}

} // namespace bmp
