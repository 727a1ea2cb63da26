#pragma once

// What the fuzz targets check of a reader: any bytes either decode into a
// bitmap of at most kFuzzMaxPixels, or raise Exception naming the file;
// nothing else (no crash, no out-of-bounds access, no undefined behaviour, no
// other exception) is allowed. The bytes are read twice: as bytes in memory,
// and as a file is, piece by piece through reads that copy, each time into
// pixel memory filled with another byte; both must agree, so a pixel the
// reader never writes shows as a difference. The second reading shares out
// the work of every picture, small ones too, to four threads (RLE's bands
// among them), which must come to what the first, on one, does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "core/bitmap.h"
#include "core/bytesource.h"
#include "core/exception.h"
#include "core/pixelmemory.h"
#include "core/pool.h"

namespace fuzz {

// A smaller ceiling than the program's keeps each run fast; the full
// ceiling's checks are the same code.
inline constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 22;
inline constexpr char kName[] = "fuzz.bmp";

// The bytes read as a file's are: copied out by each read, never in memory
// for the reader to look at, and never a byte past what it asks for.
class CopyingSource final : public ByteSource {
public:
    explicit CopyingSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override
    {
        return MemoryBytes(bytes_).ReadAt(offset, buffer);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// The bitmap's size and pixel bytes, or the exception's message.
struct Outcome {
    std::optional<std::string> error;
    int width = 0, height = 0;
    std::string pixels;
    bool operator==(const Outcome&) const = default;
};

// Reads every pixel byte, so that a bitmap whose rows are shorter than its
// size says is an out-of-bounds read that AddressSanitizer reports.
template <class Read>
Outcome Decode(Read read, ByteSource& source, std::uint8_t fill)
{
    SetFreshPixelFill(fill);
    Outcome outcome;
    try {
        const TBitmap bitmap = read(source);
        if (bitmap.Empty() || static_cast<std::uint64_t>(bitmap.GetWidth()) * bitmap.GetHeight() > kFuzzMaxPixels)
            std::abort();
        outcome.width = bitmap.GetWidth();
        outcome.height = bitmap.GetHeight();
        for (int y = 0; y < bitmap.GetHeight(); ++y) {
            const auto* row = reinterpret_cast<const char*>(bitmap.GetScanline(y));
            outcome.pixels.append(row, 3 * static_cast<std::size_t>(bitmap.GetWidth()));
        }
    } catch (const Exception& e) {
        if (std::strncmp(e.what(), "fuzz.bmp: ", 10) != 0)
            std::abort();
        outcome.error = e.what();
    }
    return outcome;
}

// The bytes read both ways, with two fill bytes, must give the same outcome.
template <class Read>
void DecodeTwice(Read read, std::span<const std::uint8_t> bytes)
{
    MemoryBytes inMemory(bytes);
    CopyingSource copying(bytes);
    const KernelSplit usual = CurrentKernelSplit();
    const Outcome first = Decode(read, inMemory, 0x00);
    SetKernelSplit({4, 0});
    const Outcome second = Decode(read, copying, 0xA5);
    SetKernelSplit(usual);
    if (!(first == second))
        std::abort();
}

} // namespace fuzz
