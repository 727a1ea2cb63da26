// Binarization beside a plain copy of the same bytes into memory already in
// use, at the sizes a user meets: a pane, a full-HD frame, a 24-megapixel photo;
// and the luminance histogram of the automatic threshold beside binarization.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>
#ifdef BINARIZER_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "imaging/binarize.h"
#include "imaging/otsu.h"
#include "core/pool.h"

namespace {

const std::pair<int, int> kSizes[] = {{513, 385}, {1920, 1080}, {6000, 4000}};
// With --cores: 1, 24, 96 and 268 megapixels, for runs on a few cores each
// (taskset -c 0-3 build/bench/binarize_bench --cores; the kernels use the
// CPUs the process may run on).
const std::pair<int, int> kCoreSizes[] = {{1000, 1000}, {6000, 4000}, {12000, 8000}, {16384, 16384}};

using Kernel = std::unique_ptr<TBitmap> (*)(const TBitmap&, int);

// Made once for each size in a row of benchmarks, as making it takes longer
// than measuring at the biggest sizes; one kept at a time.
const TBitmap& VariedPicture(int width, int height)
{
    static TBitmap bitmap;
    if (bitmap.GetWidth() == width && bitmap.GetHeight() == height)
        return bitmap;
    bitmap = TBitmap();
    bitmap.SetSize(width, height);
    std::mt19937_64 random(42);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.GetScanline(y);
        for (int i = 0; i + 8 <= 3 * width; i += 8) {
            const std::uint64_t bytes = random();
            std::memcpy(row + i, &bytes, 8);
        }
        for (int i = 3 * width / 8 * 8; i < 3 * width; ++i)
            row[i] = static_cast<std::uint8_t>(random());
    }
    return bitmap;
}

void SetPixelRate(benchmark::State& state, int width, int height)
{
    state.counters["ns/pixel"] = benchmark::Counter(
        static_cast<double>(width) * height * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Into a bitmap of the same size that is kept, so its memory is in use.
void Copy(benchmark::State& state, int width, int height)
{
    const TBitmap& picture = VariedPicture(width, height);
    const std::size_t bytes = picture.GetStride() * static_cast<std::size_t>(height);
    TBitmap target;
    target.SetSize(width, height);
    for (auto _ : state) {
        std::memcpy(target.GetScanline(0), picture.GetScanline(0), bytes);
        benchmark::DoNotOptimize(target.GetScanline(0));
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, width, height);
}

// As the window calls it while the user drags: the right pane keeps the last
// result while the next is made, then takes the new one, and the handler
// releases its own.
void LikeTheWindow(benchmark::State& state, Kernel kernel, int width, int height)
{
    const TBitmap& picture = VariedPicture(width, height);
    TBitmap pane;
    int threshold = 0;
    for (auto _ : state) {
        auto result = kernel(picture, threshold);
        pane.Assign(*result);
        result.reset();
        benchmark::DoNotOptimize(std::as_const(pane).GetScanline(0));
        threshold = (threshold + 1) % 249;
    }
    SetPixelRate(state, width, height);
}

// Each result released before the next is made.
void Alone(benchmark::State& state, int width, int height)
{
    const TBitmap& picture = VariedPicture(width, height);
    int threshold = 0;
    for (auto _ : state) {
        auto result = BinarizeBitmap(picture, threshold);
        benchmark::DoNotOptimize(result.get());
        threshold = (threshold + 1) % 249;
    }
    SetPixelRate(state, width, height);
}

template <LumaHistogram (*count)(const TBitmap&)>
void Histogram(benchmark::State& state, int width, int height)
{
    const TBitmap& picture = VariedPicture(width, height);
    for (auto _ : state) {
        const LumaHistogram histogram = count(picture);
        benchmark::DoNotOptimize(histogram.data());
    }
    SetPixelRate(state, width, height);
}

#ifdef BINARIZER_WITH_OPENCV
// What a user would reach for instead: OpenCV's grey conversion (a rounded
// 14-bit approximation of the same weights) and threshold, on one thread,
// into images it keeps. Its result has one channel, not three.
void OpenCv(benchmark::State& state, int width, int height)
{
    TBitmap picture = VariedPicture(width, height);
    const cv::Mat source(height, width, CV_8UC3, picture.GetScanline(0), picture.GetStride());
    cv::Mat grey, result;
    cv::setNumThreads(1);
    int threshold = 0;
    for (auto _ : state) {
        cv::cvtColor(source, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, result, threshold, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(result.data);
        threshold = (threshold + 1) % 249;
    }
    SetPixelRate(state, width, height);
}
#endif

// Prints, after the usual table, each benchmark's time per pixel and as a
// multiple of the copy and of BinarizeBitmap at the same size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::span<const std::pair<int, int>> sizes) : sizes_(sizes) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.function_name;
            const auto slash = name.find('/');
            const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            times_[name.substr(slash + 1)][name.substr(0, slash)] = ns;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %-30s %10s %10s %10s\n", "size", "benchmark", "ns/pixel", "x copy", "x binarize");
        for (const auto& [w, h] : sizes_) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const auto& byName = times_[size];
            const auto ratio = [&](const char* to, double ns) {
                const auto it = byName.find(to);
                return it != byName.end() ? ns / it->second : 0.0;
            };
            for (const auto& [name, ns] : byName)
                std::printf("%-12s %-30s %10.3f %10.2f %10.2f\n", size.c_str(), name.c_str(), ns / (double(w) * h),
                            ratio("Copy", ns), ratio("BinarizeBitmap", ns));
        }
    }

private:
    std::span<const std::pair<int, int>> sizes_;
    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::AddCustomContext("simd_target", hwy::TargetName(hwy::SupportedAndGeneratedTargets().front()));
#ifdef BINARIZER_WITH_OPENCV
    benchmark::AddCustomContext("opencv", CV_VERSION);
#else
    benchmark::AddCustomContext("opencv", "not found when this benchmark was built: the comparison is left out");
#endif
    const auto add = [](const std::string& name, auto&&... args) {
        benchmark::RegisterBenchmark(name.c_str(), args...)->Unit(benchmark::kMillisecond);
    };
    const bool cores = argc > 1 && std::string(argv[1]) == "--cores";
    if (cores) {
        argv[1] = argv[0];
        --argc, ++argv;
        benchmark::AddCustomContext("kernel_threads", std::to_string(CurrentKernelSplit().threads));
    }
    const std::span<const std::pair<int, int>> sizes = cores ? std::span<const std::pair<int, int>>(kCoreSizes) : kSizes;
    for (const auto& [w, h] : sizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        add("BinarizeBitmap/" + size, LikeTheWindow, &BinarizeBitmap, w, h);
        add("HistogramOfLuma/" + size, Histogram<&HistogramOfLuma>, w, h);
        if (cores)
            continue;
        add("Copy/" + size, Copy, w, h);
        add("BinarizeBitmap_alone/" + size, Alone, w, h);
        add("BinarizeBitmapReference/" + size, LikeTheWindow, &BinarizeBitmapReference, w, h);
        add("HistogramOfLumaReference/" + size, Histogram<&HistogramOfLumaReference>, w, h);
#ifdef BINARIZER_WITH_OPENCV
        add("OpenCV_cvtColor_threshold/" + size, OpenCv, w, h);
#endif
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(sizes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
