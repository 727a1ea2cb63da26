// Encoding a binarization's result as a file in each format, at the sizes a
// user meets: a pane, a full-HD frame, a 24-megapixel photo. The encoding
// runs on the window's thread while the wait cursor shows, so its time is
// the pause a save makes before the file is written; in a batch it is a
// part of each page's time.
#include <benchmark/benchmark.h>

#include <cmath>

#include "formats/write/result.h"
#include "imaging/binarize.h"

namespace {

// Smooth waves binarized: black and white areas with long edges, as a
// scanned page or a photo gives.
TBitmap Result(int width, int height)
{
    TBitmap picture;
    picture.WriteRows(width, height, [width](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const double level = 127.5 + 127.5 * std::sin(x / 41.0) * std::cos(y / 53.0);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<std::uint8_t>(level);
        }
    });
    return *BinarizeBitmap(picture, 128);
}

template <ResultFormat format>
void EncodeFile(benchmark::State& state)
{
    const TBitmap result = Result(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = EncodeResult(format, result, "out").size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.range(0) * state.range(1)) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    bench->Args({513, 385})->Args({1920, 1080})->Args({6000, 4000})->Unit(benchmark::kMillisecond);
}

BENCHMARK(EncodeFile<ResultFormat::Bmp>)->Name("EncodeBlackAndWhiteBmp")->Apply(Sizes);
BENCHMARK(EncodeFile<ResultFormat::Png>)->Name("EncodeBlackAndWhitePng")->Apply(Sizes);
BENCHMARK(EncodeFile<ResultFormat::Tiff>)->Name("EncodeBlackAndWhiteTiff")->Apply(Sizes);
BENCHMARK(EncodeFile<ResultFormat::Pbm>)->Name("EncodeBlackAndWhitePbm")->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
