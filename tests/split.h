#pragma once

// The kernels' work shared out another way for a while, and the bytes of a
// bitmap, padding and all, which must come out the same whatever the split.

#include <cstdint>
#include <vector>

#include "core/bitmap.h"
#include "core/pool.h"

// Sets the split while it lives, and the one before it back after.
class SplitFor {
public:
    explicit SplitFor(KernelSplit split) : before_(CurrentKernelSplit()) { SetKernelSplit(split); }
    // That many threads, and every picture shared out between them, small ones too.
    explicit SplitFor(int threads) : SplitFor(KernelSplit{threads, 0}) {}
    ~SplitFor() { SetKernelSplit(before_); }
    SplitFor(const SplitFor&) = delete;
    SplitFor& operator=(const SplitFor&) = delete;

private:
    KernelSplit before_;
};

inline std::vector<std::uint8_t> BitmapBytes(const TBitmap& bitmap)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        bytes.insert(bytes.end(), bitmap.GetScanline(y), bitmap.GetScanline(y) + bitmap.GetStride());
    return bytes;
}
