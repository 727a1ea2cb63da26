// The despeckle's search for black pixels, compiled once for each
// instruction set Highway knows on this architecture; the best one the
// machine runs is picked at run time. Pixels past the last whole vector go
// one at a time.
#include "imaging/despeckle_rows.h"

#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/despeckle_rows.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace despecklerows::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr std::size_t kWordBits = 64;

void BlackBits(const std::uint8_t* HWY_RESTRICT row, std::uint64_t* HWY_RESTRICT words, std::size_t width)
{
    std::fill_n(words, (width + kWordBits - 1) / kWordBits, std::uint64_t{0});
    std::size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    // Vectors of at most a word's bits in bytes, so that each step's bits fill part of one word.
    const hn::CappedTag<std::uint8_t, kWordBits> d;
    const std::size_t step = hn::Lanes(d);
    std::uint8_t bits[8];
    for (; x + step <= width; x += step) {
        hn::Vec<decltype(d)> blue, green, red;
        hn::LoadInterleaved3(d, row + 3 * x, blue, green, red);
        hn::StoreMaskBits(d, hn::Eq(hn::Or(hn::Or(blue, green), red), hn::Zero(d)), bits);
        std::uint64_t word = 0;
        std::memcpy(&word, bits, step / 8);
        words[x / kWordBits] |= word << (x % kWordBits);
    }
#endif
    for (; x < width; ++x)
        if ((row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) == 0)
            words[x / kWordBits] |= std::uint64_t{1} << (x % kWordBits);
}

} // namespace despecklerows::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace despecklerows {
HWY_EXPORT(BlackBits);

void BlackBits(const std::uint8_t* row, std::uint64_t* words, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(BlackBits)(row, words, width);
}
} // namespace despecklerows
#endif // HWY_ONCE
