// Binarization beside a plain copy of the same bytes into memory already in
// use, at the sizes a user meets: a pane, a full-HD frame, a 24-megapixel photo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/binarize.h"

namespace {

const std::pair<int, int> kSizes[] = {{513, 385}, {1920, 1080}, {6000, 4000}};

TBitmap VariedPicture(int width, int height)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    std::mt19937 random(42);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.GetScanline(y);
        for (int i = 0; i < 3 * width; ++i)
            row[i] = static_cast<std::uint8_t>(random());
    }
    return bitmap;
}

void Copy(benchmark::State& state, int width, int height)
{
    const TBitmap picture = VariedPicture(width, height);
    const std::size_t bytes = picture.GetStride() * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> target(bytes, 1);
    for (auto _ : state) {
        std::memcpy(target.data(), picture.GetScanline(0), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void Binarize(benchmark::State& state, int width, int height)
{
    const TBitmap picture = VariedPicture(width, height);
    int threshold = 0;
    for (auto _ : state) {
        auto result = BinarizeBitmap(picture, threshold);
        benchmark::DoNotOptimize(result.get());
        threshold = (threshold + 1) % 249;
    }
}

// Prints, after the usual table, each benchmark's time as a multiple of the
// copy at the same size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            const double pixels = std::stod(name.substr(slash + 1)) * std::stod(name.substr(name.find('x', slash) + 1));
            nsPerPixel_[{pixels, name.substr(slash + 1)}][name.substr(0, slash)] =
                run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / pixels;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %-24s %10s %10s\n", "size", "benchmark", "ns/pixel", "x copy");
        for (const auto& [size, byName] : nsPerPixel_) {
            const auto copy = byName.find("Copy");
            for (const auto& [name, ns] : byName)
                std::printf("%-12s %-24s %10.3f %10.2f\n", size.second.c_str(), name.c_str(), ns,
                            copy != byName.end() ? ns / copy->second : 0.0);
        }
    }

private:
    // ns per pixel by (pixel count, size) and benchmark name
    std::map<std::pair<double, std::string>, std::map<std::string, double>> nsPerPixel_;
};

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [w, h] : kSizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(("Copy/" + size).c_str(), Copy, w, h)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BinarizeBitmap/" + size).c_str(), Binarize, w, h)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
