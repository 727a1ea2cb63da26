// 16- and 32-bit BMP files whose bit fields give an alpha mask: laid over
// white as a PNG picture's transparency is, unless their alpha is 0
// throughout; files without an alpha mask read as before. Each case is
// checked against a plain per-pixel reading, from memory and from a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "formats/bmp/bmp.h"
#include "formats/picture.h"
#include "bmp_writer.h"
#include "core/exception.h"
#include "core/filebytes.h"
#include "encoders.h"

using namespace bmptest;

namespace {

constexpr int kWidth = 7, kHeight = 3;

enum class Alpha { Varied, Zero };

struct AlphaCase {
    const char* name;
    std::uint32_t headerSize;
    std::uint16_t bits;
    std::uint32_t compression;
    std::array<std::uint32_t, 4> masks; // red, green, blue, alpha
    Alpha alpha;
    bool overWhite; // whether the alpha mask is the picture's alpha
    bool topDown = false;
    friend void PrintTo(const AlphaCase& c, std::ostream* out) { *out << c.name; }
};

// The value of a mask's channel, scaled to 8 bits and rounded.
unsigned Scaled(std::uint32_t pixel, std::uint32_t mask)
{
    const int shift = std::countr_zero(mask);
    const double max = static_cast<double>(mask >> shift), v = static_cast<double>((pixel & mask) >> shift);
    return static_cast<unsigned>(std::lround(v * 255 / max));
}

// Pixel (x, y): every channel value from 0 to the mask's most, alpha among
// them 0, the most and values between; or alpha 0 throughout.
std::uint32_t PixelOf(const AlphaCase& c, int x, int y)
{
    std::uint32_t pixel = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t mask = i == 3 && c.alpha == Alpha::Zero ? 0 : c.masks[i];
        if (mask == 0)
            continue;
        const int shift = std::countr_zero(mask);
        const std::uint64_t max = mask >> shift;
        pixel |= static_cast<std::uint32_t>((std::uint64_t(x * 5 + y * 11 + i * 3) * max / 16 % (max + 1)) << shift);
    }
    if (c.alpha == Alpha::Varied && x == 0)
        pixel |= c.masks[3]; // opaque
    if (c.alpha == Alpha::Varied && x == 1)
        pixel &= ~c.masks[3]; // clear
    return pixel;
}

Bytes FileOf(const AlphaCase& c)
{
    BmpFields f;
    f.headerSize = c.headerSize;
    f.width = kWidth;
    f.height = c.topDown ? -kHeight : kHeight;
    f.bitsPerPixel = c.bits;
    f.compression = c.compression;
    f.masks = c.masks;
    std::vector<std::vector<std::uint32_t>> rows(kHeight, std::vector<std::uint32_t>(kWidth));
    for (int r = 0; r < kHeight; ++r)
        for (int x = 0; x < kWidth; ++x)
            rows[r][x] = PixelOf(c, x, c.topDown ? r : kHeight - 1 - r);
    f.pixels = PackRows(rows, c.bits);
    return WriteBmp(f);
}

// The colours the masks give, laid over white by the alpha mask's value
// where the case says they are: round(colour * a + 255 * (1 - a)).
std::vector<std::vector<Rgb>> Expected(const AlphaCase& c)
{
    const std::array<std::uint32_t, 3> colours = c.bits == 32 && c.compression == 0
                                                     ? std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF}
                                                     : std::array<std::uint32_t, 3>{c.masks[0], c.masks[1], c.masks[2]};
    std::vector<std::vector<Rgb>> rows(kHeight, std::vector<Rgb>(kWidth));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t pixel = PixelOf(c, x, y);
            const double a = c.overWhite ? Scaled(pixel, c.masks[3]) / 255.0 : 1.0;
            std::array<std::uint8_t, 3> rgb{};
            for (int i = 0; i < 3; ++i)
                rgb[i] = static_cast<std::uint8_t>(std::lround(Scaled(pixel, colours[i]) * a + 255 * (1 - a)));
            rows[y][x] = {rgb[0], rgb[1], rgb[2]};
        }
    return rows;
}

class BmpAlpha : public testing::TestWithParam<AlphaCase> {};

TEST_P(BmpAlpha, FromMemory)
{
    EXPECT_TRUE(RowsAre(ReadBmp(FileOf(GetParam()), "x.bmp"), Expected(GetParam())));
}

TEST_P(BmpAlpha, FromAFile)
{
    const Bytes file = FileOf(GetParam());
    const std::string path = (std::filesystem::path(testing::TempDir()) /
                              ("bmp_alpha_" + std::to_string(::getpid()) + "_" + GetParam().name + ".bmp"))
                                 .string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    FileBytes source(path);
    const TBitmap bitmap = ReadBmp(source, "x.bmp", {});
    std::filesystem::remove(path);
    EXPECT_TRUE(RowsAre(bitmap, Expected(GetParam())));
}

constexpr std::array<std::uint32_t, 4> kArgb{0xFF0000, 0xFF00, 0xFF, 0xFF000000};

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpAlpha,
    testing::Values(AlphaCase{"V5Argb32", 124, 32, 3, kArgb, Alpha::Varied, true},
                    AlphaCase{"V4Argb32", 108, 32, 3, kArgb, Alpha::Varied, true},
                    AlphaCase{"V5Argb32TopDown", 124, 32, 3, kArgb, Alpha::Varied, true, true},
                    AlphaCase{"Header56", 56, 32, 3, kArgb, Alpha::Varied, true},
                    AlphaCase{"AlphaBitFields", 40, 32, 6, kArgb, Alpha::Varied, true},
                    AlphaCase{"Rgba1010102", 124, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, Alpha::Varied, true},
                    AlphaCase{"Argb1555", 124, 16, 3, {0x7C00, 0x3E0, 0x1F, 0x8000}, Alpha::Varied, true},
                    AlphaCase{"Argb4444", 124, 16, 3, {0xF00, 0xF0, 0xF, 0xF000}, Alpha::Varied, true},
                    // Alpha 0 throughout: the byte is unused, as many writers leave it.
                    AlphaCase{"V5AlphaZero", 124, 32, 3, kArgb, Alpha::Zero, false},
                    AlphaCase{"Argb1555AlphaZero", 124, 16, 3, {0x7C00, 0x3E0, 0x1F, 0x8000}, Alpha::Zero, false},
                    // No alpha mask the reader takes: the fourth byte is ignored.
                    AlphaCase{"Rgb32", 40, 32, 0, kArgb, Alpha::Varied, false},
                    AlphaCase{"V5Rgb32", 124, 32, 0, kArgb, Alpha::Varied, false},
                    AlphaCase{"BitFieldsThreeMasks", 40, 32, 3, kArgb, Alpha::Varied, false},
                    AlphaCase{"Header52", 52, 32, 3, kArgb, Alpha::Varied, false},
                    AlphaCase{"AlphaOverlapsBlue", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF00000F}, Alpha::Varied,
                              false},
                    AlphaCase{"AlphaNotOneRun", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xC3000000}, Alpha::Varied, false}),
    [](const testing::TestParamInfo<AlphaCase>& param) { return param.param.name; });

// A file that shrank after it was opened: its size is the whole file's, its
// reads end at cut.
class Shrunk final : public ByteSource {
public:
    Shrunk(const Bytes& bytes, std::size_t cut) : bytes_(bytes), cut_(cut) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override
    {
        if (offset >= cut_)
            return 0;
        const std::size_t count = std::min<std::size_t>(buffer.size(), cut_ - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
        return count;
    }

private:
    const Bytes& bytes_;
    std::size_t cut_;
};

// Cut short while its rows are read, the alpha path says where, in bytes of
// the file.
TEST(BmpAlphaCutShort, SaysWhereTheFileEnds)
{
    BmpFields f; // larger than the headers the reader reads first
    f.headerSize = 124;
    f.width = 100;
    f.height = 10;
    f.bitsPerPixel = 32;
    f.compression = 3;
    f.masks = kArgb;
    f.pixels.assign(4000, 0x80);
    const Bytes file = WriteBmp(f);
    const std::size_t end = file.size();
    for (const std::size_t cut : {std::size_t{2000}, end - 5}) {
        Shrunk source(file, cut);
        try {
            ReadBmp(source, "x.bmp", {});
            ADD_FAILURE() << "loaded, cut at " << cut;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "x.bmp: the file is damaged: it was cut short while it was read: it ends at byte " +
                                                 std::to_string(cut) + ", but its pixel data would end at byte " +
                                                 std::to_string(end));
        }
    }
}

// The same samples as an RGBA PNG file and as a BMP file with an alpha
// mask give the same picture, every alpha from 0 to 255 among them.
TEST(BmpAlphaAsPng, SamePicture)
{
    constexpr int width = 256, height = 3;
    Bytes rgba;
    std::vector<std::vector<std::uint32_t>> rows(height, std::vector<std::uint32_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t r = static_cast<std::uint8_t>(x * 7 + y), g = static_cast<std::uint8_t>(255 - x),
                               b = static_cast<std::uint8_t>(x * 13 + 5 * y), a = static_cast<std::uint8_t>(x);
            rgba.insert(rgba.end(), {r, g, b, a});
            rows[height - 1 - y][x] = std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
        }
    BmpFields f;
    f.headerSize = 124;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = 32;
    f.compression = 3;
    f.masks = kArgb;
    f.pixels = PackRows(rows, 32);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    const Bytes bmpFile = WriteBmp(f), pngFile = EncodePng(ihdr, rgba);
    MemoryBytes bmp(bmpFile), png(pngFile);
    const TBitmap fromBmp = ReadPicture(bmp, "x.bmp", {}), fromPng = ReadPicture(png, "x.png", {});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(PixelAt(fromBmp, x, y), PixelAt(fromPng, x, y)) << x << ", " << y;
}

} // namespace
