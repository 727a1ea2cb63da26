// Every way the reader refuses a file, and the sentence it says: always the
// file's name first, then what is wrong, with the field and value at fault.
#include <gtest/gtest.h>

#include <climits>

#include "bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"

using namespace bmptest;

namespace {

const char kName[] = "/some/folder/picture.bmp";

std::string ErrorOf(const Bytes& bytes, std::uint64_t maxPixels = kBmpMaxPixels)
{
    try {
        const TBitmap bitmap = ReadBmp(bytes, kName, maxPixels);
        return "(loaded " + std::to_string(bitmap.GetWidth()) + "x" + std::to_string(bitmap.GetHeight()) + ")";
    } catch (const Exception& e) {
        return e.what();
    }
}

std::string ErrorOf(const BmpFields& f, std::uint64_t maxPixels = kBmpMaxPixels)
{
    return ErrorOf(WriteBmp(f), maxPixels);
}

std::string Said(const std::string& what)
{
    return std::string(kName) + ": " + what;
}

BmpFields Plain(int width = 2, int height = 2)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.pixels.assign(static_cast<std::size_t>(height) * ((3 * width + 3) & ~3), 0x55);
    return f;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(BmpError, EmptyFile)
{
    EXPECT_EQ(ErrorOf(Bytes{}), Said("the file is empty"));
}

TEST(BmpError, NotABmpFile)
{
    EXPECT_EQ(ErrorOf(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}),
              Said("not a BMP file: it is a PNG picture"));
    EXPECT_EQ(ErrorOf(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}), Said("not a BMP file: it is a JPEG picture"));
    EXPECT_EQ(ErrorOf(Text("GIF89a\x01")), Said("not a BMP file: it is a GIF picture"));
    EXPECT_EQ(ErrorOf(Text("hello, this is no picture\n")),
              Said("not a BMP file: it looks like text and does not start with \"BM\""));
    EXPECT_EQ(ErrorOf(Bytes{0, 1, 2, 3}), Said("not a BMP file: it does not start with \"BM\""));
    EXPECT_EQ(ErrorOf(Bytes{'B'}), Said("not a BMP file: it looks like text and does not start with \"BM\""));
}

TEST(BmpError, HeaderCutShort)
{
    EXPECT_EQ(ErrorOf(Text("BM")), Said("the file is cut short: its header ends at byte 2 of 18"));
    Bytes bytes = WriteBmp(Plain());
    bytes.resize(40);
    EXPECT_EQ(ErrorOf(bytes), Said("the file is cut short: its header ends at byte 40 of 54"));
    BmpFields f = Plain();
    f.bitsPerPixel = 16;
    f.compression = 3;
    bytes = WriteBmp(f);
    bytes.resize(60); // masks end at byte 66
    EXPECT_EQ(ErrorOf(bytes), Said("the file is cut short: its header ends at byte 60 of 66"));
}

TEST(BmpError, HeaderSizeOfNoVersion)
{
    for (std::uint32_t size : {0u, 11u, 13u, 15u, 65u, 66u, 100u, 107u, 109u, 123u, 125u, 0xFFFFFFFFu}) {
        Bytes bytes = WriteBmp(Plain());
        Put32(bytes, 14, size);
        EXPECT_EQ(ErrorOf(bytes), Said("invalid header field: header size " + std::to_string(size) +
                                       " (no BMP version has a header of that size)"));
    }
}

TEST(BmpError, Planes)
{
    BmpFields f = Plain();
    f.planes = 0;
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: planes 0 (must be 1)"));
    f.headerSize = 12;
    f.planes = 3;
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: planes 3 (must be 1)"));
}

TEST(BmpError, UnsupportedBitDepth)
{
    for (std::uint16_t bits : {0, 3, 5, 12, 15, 48, 30000}) {
        BmpFields f = Plain();
        f.bitsPerPixel = bits;
        EXPECT_EQ(ErrorOf(f), Said("unsupported bit depth: " + std::to_string(bits) + " bits per pixel"));
    }
    // A core header knows no 16 or 32 bits.
    BmpFields f = Plain();
    f.headerSize = 12;
    f.bitsPerPixel = 32;
    EXPECT_EQ(ErrorOf(f), Said("unsupported bit depth: 32 bits per pixel"));
}

TEST(BmpError, UnsupportedCompression)
{
    BmpFields f = Plain();
    f.compression = 11;
    EXPECT_EQ(ErrorOf(f), Said("unsupported compression: CMYK colours (compression 11)"));
    f.compression = 99;
    EXPECT_EQ(ErrorOf(f), Said("unsupported compression: unknown compression 99"));
    // In an OS/2 2.x header, 3 is Huffman 1D.
    f.headerSize = 64;
    f.bitsPerPixel = 1;
    f.compression = 3;
    EXPECT_EQ(ErrorOf(f), Said("unsupported compression: Huffman 1D (compression 3 of an OS/2 2.x header)"));
}

TEST(BmpError, BitFieldsNeed16Or32Bits)
{
    BmpFields f = Plain();
    f.compression = 3;
    f.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: bits per pixel 24 (BI_BITFIELDS compression needs 16 or 32)"));
}

TEST(BmpError, WidthAndHeight)
{
    EXPECT_EQ(ErrorOf(Plain(0, 2)), Said("invalid header field: width 0 (must be at least 1)"));
    BmpFields f = Plain();
    f.width = -127;
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: width -127 (must be at least 1)"));
    f.width = INT_MIN;
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: width -2147483648 (must be at least 1)"));
    f = Plain();
    f.height = 0;
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: height 0 (must not be 0)"));
    f.headerSize = 12;
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: height 0 (must not be 0)"));
}

TEST(BmpError, PictureTooLarge)
{
    // Checked before the pixel data, which these files do not have.
    BmpFields f;
    f.width = 20000;
    f.height = 20000;
    EXPECT_EQ(ErrorOf(f), Said("the picture is too large: 20000 x 20000 pixels, more than the 268435456 pixels this "
                               "program loads"));
    f.width = INT_MAX;
    f.height = INT_MIN; // top-down, 2^31 rows
    f.bitsPerPixel = 32;
    EXPECT_EQ(ErrorOf(f), Said("the picture is too large: 2147483647 x 2147483648 pixels, more than the 268435456 "
                               "pixels this program loads"));
    f.width = INT_MAX;
    f.height = 1;
    EXPECT_NE(ErrorOf(f).find("too large"), std::string::npos);
    // An RLE picture needs few bytes, so only the ceiling bounds it.
    BmpFields rle;
    rle.width = 16385;
    rle.height = 16384;
    rle.bitsPerPixel = 8;
    rle.compression = 1;
    rle.pixels = {0, 1};
    EXPECT_NE(ErrorOf(rle).find("16385 x 16384 pixels, more than the 268435456"), std::string::npos);
    // Exactly at a (smaller) ceiling loads; one more pixel does not.
    EXPECT_EQ(ErrorOf(Plain(3, 2), 6), "(loaded 3x2)");
    EXPECT_EQ(ErrorOf(Plain(3, 2), 5), Said("the picture is too large: 3 x 2 pixels, more than the 5 pixels this "
                                            "program loads"));
}

TEST(BmpError, PixelDataCutShort)
{
    Bytes bytes = WriteBmp(Plain(2, 2)); // two rows of 8 bytes: 16
    bytes.resize(bytes.size() - 3);
    EXPECT_EQ(ErrorOf(bytes), Said("the file is cut short: its pixel data ends at byte 13 of 16"));
    bytes.resize(54);
    EXPECT_EQ(ErrorOf(bytes), Said("the file is cut short: its pixel data ends at byte 0 of 16"));
    // 1 bit per pixel, 127 wide, 64 rows: 16 bytes a row.
    BmpFields f = Plain(127, 64);
    f.bitsPerPixel = 1;
    f.palette = {{0, 0, 0}, {255, 255, 255}};
    f.pixels.resize(211);
    EXPECT_EQ(ErrorOf(f), Said("the file is cut short: its pixel data ends at byte 211 of 1024"));
}

TEST(BmpError, PixelDataOffset)
{
    BmpFields f = Plain();
    f.pixelOffset = 1000;
    Bytes bytes = WriteBmp(f);
    bytes.resize(500);
    EXPECT_EQ(ErrorOf(bytes), Said("the file is cut short: it ends at byte 500, before its pixel data starts at "
                                   "byte 1000"));
    bytes = WriteBmp(Plain());
    Put32(bytes, 10, 20);
    EXPECT_EQ(ErrorOf(bytes), Said("invalid header field: pixel data offset 20 (inside the headers, which end at "
                                   "byte 54)"));
    Put32(bytes, 10, 0xFFFFFFFF);
    EXPECT_NE(ErrorOf(bytes).find("before its pixel data starts at byte 4294967295"), std::string::npos);
}

TEST(BmpError, ColoursUsed)
{
    BmpFields f = Plain();
    f.bitsPerPixel = 8;
    f.colorsUsed = 305402420;
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: colours used 305402420 (a palette of 1221609680 bytes, but only "
                               "16 bytes follow the headers)"));
    f.colorsUsed = 0xFFFFFFFF; // 4 times that overflows 32 bits
    EXPECT_NE(ErrorOf(f).find("a palette of 17179869180 bytes"), std::string::npos);
}

TEST(BmpError, BitFieldMasks)
{
    BmpFields f = Plain();
    f.bitsPerPixel = 16;
    f.compression = 3;
    f.masks = {0xF00F, 0x00F0, 0x0F00, 0};
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: red mask 0x0000F00F (its bits are not all adjacent)"));
    f.masks = {0xF000, 0x00F0, 0x1F0000, 0};
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: blue mask 0x001F0000 (has bits outside the 16-bit pixel)"));
    f.masks = {0, 0, 0, 0xFFFF};
    EXPECT_EQ(ErrorOf(f), Said("invalid header field: bit-field masks 0, 0, 0 (red, green and blue all empty)"));
}

TEST(BmpError, EveryMessageStartsWithTheFileName)
{
    const Bytes bytes = Text("BMxx");
    for (const char* name : {"a.bmp", "C:\\pictures\\b.bmp", "/tmp/\xe5\x9c\x96.bmp", ""}) {
        try {
            ReadBmp(bytes, name);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string(name) + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(BmpError, NoCeilingAboveTheProgramsOwn)
{
    BmpFields f;
    f.width = 1;
    f.height = INT_MIN;
    EXPECT_EQ(ErrorOf(f, UINT64_MAX), Said("the picture is too large: 1 x 2147483648 pixels, more than the 268435456 "
                                           "pixels this program loads"));
}
