// libFuzzer target for the BMP reader: any bytes either decode into a bitmap
// of the size the headers give, or raise Exception naming the file; nothing
// else (no crash, no out-of-bounds access, no undefined behaviour, no other
// exception) is allowed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "bmp/bmp.h"
#include "core/exception.h"

namespace {
// A smaller ceiling than the program's keeps each run fast; the full
// ceiling's checks are the same code.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 22;
constexpr char kName[] = "fuzz.bmp";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const TBitmap bitmap = ReadBmp(std::span<const std::uint8_t>(data, size), kName, kFuzzMaxPixels);
        if (bitmap.Empty() || static_cast<std::uint64_t>(bitmap.GetWidth()) * bitmap.GetHeight() > kFuzzMaxPixels)
            std::abort();
        // Reads every pixel byte, so that a bitmap whose rows are shorter than
        // its size says is an out-of-bounds read that AddressSanitizer reports.
        // Bytes left unwritten do not show here: that would take MemorySanitizer.
        unsigned sum = 0;
        for (int y = 0; y < bitmap.GetHeight(); ++y) {
            const std::uint8_t* row = bitmap.GetScanline(y);
            for (int i = 0; i < 3 * bitmap.GetWidth(); ++i)
                sum += row[i];
        }
        volatile unsigned sink = sum;
        (void)sink;
    } catch (const Exception& e) {
        if (std::strncmp(e.what(), "fuzz.bmp: ", 10) != 0)
            std::abort();
    }
    return 0;
}
