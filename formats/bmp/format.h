#pragma once

// Inner parts of the BMP reader, shared by its source files only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ansistring.h"
#include "core/bitmap.h"
#include "core/bytesource.h"
#include "core/memorybudget.h"
#include "core/translate.h" // for the messages given to Fail

namespace formats {

using Bytes = std::span<const std::uint8_t>;

// How the pixel data is stored: uncompressed rows (palette indices, 24-bit
// pixels, 64-bit pixels, or 16 and 32 bits split by masks), run-length
// coded rows, or a whole PNG or JPEG picture.
enum class Coding { Rgb, BitFields, Rle8, Rle4, Rle24, Jpeg, Png };

inline bool IsRle(Coding coding)
{
    return coding == Coding::Rle8 || coding == Coding::Rle4 || coding == Coding::Rle24;
}

inline bool IsEmbedded(Coding coding)
{
    return coding == Coding::Jpeg || coding == Coding::Png;
}

// One colour channel of a bit-field pixel: where it sits and how wide it is.
struct Channel {
    unsigned shift = 0;
    unsigned bits = 0; // 0: the channel is absent and reads as 0
};

// What the headers say, checked: every field here is valid and the sizes fit
// the ceiling; for uncompressed data the pixel bytes are present.
struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    unsigned bitsPerPixel = 0;
    Coding coding = Coding::Rgb;
    std::array<Channel, 3> channels{}; // blue, green, red; for 16 and 32 bits per pixel
    Channel alpha{}; // of bit fields whose header gives an alpha mask; bits 0: none
    // Blue, green, red for each of 256 indices: the file's palette, black
    // beyond it; greys from black to white when the file has no entries.
    std::array<std::uint8_t, 256 * 3> palette{};
    std::size_t pixelOffset = 0; // the header's, or the end of a palette it pointed into
    std::uint32_t imageSize = 0; // the header's size of the pixel data; 0 when not given
};

// The most bytes the headers, the bit-field masks and the palette can take
// from the start of a file: the file header, the largest info header, three
// masks, and the 256 entries of a palette that may start after them.
inline constexpr std::size_t kHeadBytes = 14 + 124 + 16 + 256 * 4;

// Reads and checks the file header, the info header, the bit-field masks and
// the palette from head, the first kHeadBytes bytes of a file of fileSize
// bytes (all of them in a shorter file).
Layout ReadLayout(Bytes head, std::uint64_t fileSize, const std::string& fileName, std::uint64_t maxPixels);

// Where the codes of RLE pixel data reach each band of rows, so that the
// bands can be decoded at once, each on its own: the byte the codes go on
// from and the position they have moved to there, the band's pixels before
// it having been skipped. A band the codes move past from below starts past
// its end. Bands are counted from the bottom row, as the data goes.
struct RleBands {
    struct Entry {
        std::size_t at;
        unsigned x, y; // y from the bottom; the height once past the top
    };

    unsigned height = 0;
    unsigned count = 1;
    std::vector<Entry> entries; // count of them once the check is done, the bottom band's first

    // The first row of band, from the bottom; of band count, the height.
    unsigned Start(unsigned band) const
    {
        return static_cast<unsigned>(std::uint64_t{height} * band / count);
    }
};

// Reads the codes of RLE pixel data to their end, writing nothing; raises
// where the data is cut short. Data it accepts decodes without error. Gives
// where the codes reach each band of rows for a picture of its size.
RleBands CheckRle(Bytes bytes, const Layout& layout, const PictureCheck& check, const std::string& fileName);

// Whether RLE data of bytes bytes (the file's, held in memory) is better
// checked while it is decoded, on one thread into a bitmap made first, than
// checked first and decoded in bands: where its picture gets one thread, and
// its bitmap is at most kRleOnePassRatio times the bytes already held, so
// that damaged data costs at most that much more memory for a moment.
bool RleDecodesInOnePass(const Layout& layout, std::size_t bytes);
constexpr std::size_t kRleOnePassRatio = 8;

// Reads the codes of RLE pixel data into bitmap, already sized, on the
// calling thread, raising as CheckRle does where the data is cut short.
void CheckAndDecodeRle(Bytes bytes, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                       const std::string& fileName);

// Fill bitmap, already sized, from the pixel data, every pixel of it (RLE
// data clears the pixels it skips): uncompressed rows are read from source
// as they are decoded; RLE data is read whole into bytes first and checked,
// and its bands are decoded on several threads. Each reports its progress to
// check between batches of rows, from the calling thread.
void DecodeUncompressed(ByteSource& source, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                        const std::string& fileName);
void DecodeRle(Bytes bytes, const Layout& layout, const RleBands& bands, TBitmap& bitmap, const PictureCheck& check,
               const std::string& fileName);

// Whether the layout has an alpha channel and a pixel of the data has alpha
// other than 0: many writers leave the alpha byte 0 in opaque pictures.
// Reads the pixel data up to its first such pixel.
bool HasAlpha(ByteSource& source, const Layout& layout, const std::string& fileName);

// Fills bitmap from uncompressed 16- or 32-bit rows with alpha, laid over
// white as a PNG picture's alpha is.
void DecodeAlphaRows(ByteSource& source, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                     const std::string& fileName);

// A bitmap of the layout's size, whose size was checked against the pixel
// ceiling. Its pixels are as they come: the decoders write every one.
TBitmap NewBitmap(const Layout& layout, const std::string& fileName);
TBitmap NewBitmap(int width, int height, const std::string& fileName);

// Decodes the PNG or JPEG picture that the pixel data holds into a bitmap of
// the layout's size; bytes are those held, which check is told of again with
// what the decoder needs beside them, and told of the progress.
TBitmap DecodeEmbedded(Bytes bytes, const Layout& layout, const PictureCheck& check, const std::string& fileName);

// What is wrong with a file, as its message says first, before the detail.
enum class Fault {
    NotBmp,      // "not a BMP file": what it seems to be instead
    NotPicture,  // "not a picture file this program reads": how it starts
    Damaged,     // "the file is damaged": where
    TooLarge,    // "the picture is too large": what it needs
    Unsupported, // "this kind of BMP cannot be shown": which kind
    PictureUnsupported, // "this kind of picture cannot be shown": which kind, of a file of another format
    NoMemory,    // "not enough memory to read the picture": for what
};

// Raises Exception "fileName: <what the fault means>: <detail>", in the
// user's language, the detail formatted printf-style from format, a whole
// sentence part of its own, marked where it is written:
//
//     Fail(fileName, Fault::Damaged, _("its pixel data ends at byte %zu of %zu"), got, total);
[[noreturn]] void Fail(const std::string& fileName, Fault fault, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Raises Exception "fileName: GIF files cannot be read; this program reads
// BMP, PNG, JPEG and TIFF files", kind being the file's kind as signatures.h
// names it.
[[noreturn]] void FailUnreadKind(const std::string& fileName, std::string_view kind);

// "fileName: not enough memory to read the picture", made before the reading
// starts, so that it can still be said once no memory is left.
AnsiString NoMemoryMessage(std::string_view fileName) noexcept;

// 268435456 as "268,435,456".
std::string Grouped(std::uint64_t number);

inline std::uint16_t U16(Bytes b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::uint32_t U32(Bytes b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

} // namespace formats
