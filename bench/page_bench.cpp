// The page method beside the global threshold kernel on the same page, a
// 24-megapixel photograph of text under uneven light, on the threads the
// kernels get (taskset -c 0-3 build/bench/page_bench for four cores).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "imaging/binarize.h"
#include "imaging/pageauto.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Paper darkening from one corner to the other, lines of 5-pixel strokes, noise.
const TBitmap& Page()
{
    static const TBitmap page = [] {
        TBitmap bitmap;
        bitmap.SetSize(kWidth, kHeight);
        std::mt19937 random(3);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = bitmap.GetScanline(y);
            for (int x = 0; x < kWidth; ++x) {
                const int paper = 230 - 120 * (x + y) / (kWidth + kHeight);
                const bool ink = y % 60 >= 15 && (x % 30 < 5 || (y % 60 < 20 && x % 90 < 60));
                const int level = (ink ? paper / 3 : paper) + static_cast<int>(random() % 9) - 4;
                std::memset(row + 3 * x, level, 3);
            }
        }
        return bitmap;
    }();
    return page;
}

void SetPixelRate(benchmark::State& state)
{
    state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight * 1e-9,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_GlobalThreshold(benchmark::State& state)
{
    const TBitmap& page = Page();
    for (auto _ : state)
        benchmark::DoNotOptimize(BinarizeBitmap(page, 127));
    SetPixelRate(state);
}
BENCHMARK(BM_GlobalThreshold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageMethod(benchmark::State& state)
{
    const TBitmap& page = Page();
    for (auto _ : state)
        benchmark::DoNotOptimize(BinarizePage(page));
    SetPixelRate(state);
}
BENCHMARK(BM_PageMethod)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
