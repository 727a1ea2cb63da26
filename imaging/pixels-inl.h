// Reading 24-bit pixels into vectors, shared by the kernels: included once
// per target from inside their HWY_NAMESPACE, hence no include guard.
// x86 shuffles bytes within each 16-byte block of a vector, and four whole
// pixels fit in one, so each block takes the 12 bytes of its own four pixels:
// no channel has to be gathered across blocks, on the way in or out.

#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR

constexpr std::uint8_t kZero = 0x80;

// The pixels a step of a kernel takes block by block, and the bytes past
// them it reads (and writes).
template <class D8>
std::size_t PixelsPerStep(D8 d8)
{
    return hn::Lanes(d8) / 4;
}
constexpr std::size_t kSlack = 4;

// Block b of the vector from the 16 bytes at 12 b.
template <class D8>
HWY_INLINE hn::Vec<D8> LoadBlocks(D8 d8, const std::uint8_t* HWY_RESTRICT source)
{
    if constexpr (hn::MaxLanes(D8()) == 16) {
        return hn::LoadU(d8, source);
    } else {
        const hn::Half<D8> dh;
        return hn::Combine(d8, LoadBlocks(dh, source + 3 * PixelsPerStep(dh)), LoadBlocks(dh, source));
    }
}

// Each 32-bit lane of rg gets one pixel's red (low half) and green (high
// half), each lane of b its blue (low half, high half zero).
template <class D8, class V16>
HWY_INLINE void SplitBlocks(D8 d8, hn::Vec<D8> pixels, V16& rg, V16& b)
{
    alignas(16) static constexpr std::uint8_t kRedGreen[16] = {2, kZero, 1,  kZero, 5,  kZero, 4,  kZero,
                                                               8, kZero, 7,  kZero, 11, kZero, 10, kZero};
    alignas(16) static constexpr std::uint8_t kBlue[16] = {0, kZero, kZero, kZero, 3, kZero, kZero, kZero,
                                                           6, kZero, kZero, kZero, 9, kZero, kZero, kZero};
    const hn::DFromV<V16> d16;
    rg = hn::BitCast(d16, hn::TableLookupBytesOr0(pixels, hn::LoadDup128(d8, kRedGreen)));
    b = hn::BitCast(d16, hn::TableLookupBytesOr0(pixels, hn::LoadDup128(d8, kBlue)));
}

#endif

// red * wr + green * wg (+ blue * wb) in each 32-bit lane, from lanes split
// as SplitBlocks does (or so that each 32-bit lane holds the same), in
// 16-bit multiply-adds.
template <class V16>
HWY_INLINE auto WeightedSum(V16 rg, int wr, int wg)
{
    const hn::DFromV<V16> d16;
    const hn::RepartitionToWide<decltype(d16)> d32;
    const auto weights = hn::OddEven(hn::Set(d16, static_cast<std::int16_t>(wg)),
                                     hn::Set(d16, static_cast<std::int16_t>(wr)));
    auto odd = hn::Zero(d32);
    const auto even = hn::ReorderWidenMulAccumulate(d32, rg, weights, hn::Zero(d32), odd);
    return hn::RearrangeToOddPlusEven(even, odd);
}

template <class V16>
HWY_INLINE auto WeightedSum(V16 rg, V16 b, int wr, int wg, int wb)
{
    const hn::DFromV<V16> d16;
    const hn::RepartitionToWide<decltype(d16)> d32;
    const auto weights = hn::OddEven(hn::Set(d16, static_cast<std::int16_t>(wg)),
                                     hn::Set(d16, static_cast<std::int16_t>(wr)));
    auto odd = hn::Zero(d32);
    auto even = hn::ReorderWidenMulAccumulate(d32, rg, weights, hn::Zero(d32), odd);
    even = hn::ReorderWidenMulAccumulate(d32, b, hn::Set(d16, static_cast<std::int16_t>(wb)), even, odd);
    return hn::RearrangeToOddPlusEven(even, odd);
}
