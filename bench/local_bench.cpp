// The local thresholds and the despeckle on a photographed page, beside the
// global threshold (BinarizeBitmap) on the same page and, where they are
// installed for /usr/bin/python3, OpenCV's and scikit-image's Sauvola.
// With --scaling: Sauvola at sizes from 1 to 268 megapixels and each method
// at a few windows, to show the cost grows with the pixels alone.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/pool.h"
#include "imaging/binarize.h"
#include "imaging/despeckle.h"
#include "imaging/localthreshold.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Paper under light that falls off from one corner, lines of dark strokes
// (letters 14 pixels high) on it and some noise, as a photographed page.
std::unique_ptr<TBitmap> MakePage(int width, int height)
{
    auto page = std::make_unique<TBitmap>();
    page->SetSizeForOverwrite(width, height);
    std::minstd_rand random(7);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = page->GetScanline(y);
        const bool textRow = y % 24 < 14;
        for (int x = 0; x < width; ++x) {
            const int light = 235 - 90 * (x + y) / (width + height);
            const bool ink = textRow && (x + y / 24 * 13) % 11 < 3 && x % 80 < 68;
            const int noise = static_cast<int>(random() % 17) - 8;
            const auto v = static_cast<std::uint8_t>(std::clamp((ink ? light - 120 : light) + noise, 0, 255));
            row[3 * x] = static_cast<std::uint8_t>(v * 9 / 10);
            row[3 * x + 1] = v;
            row[3 * x + 2] = v;
        }
    }
    return page;
}

// The last page made, kept for the benchmarks that follow at its size.
const TBitmap& Page(int width, int height)
{
    static std::unique_ptr<TBitmap> page;
    if (!page || page->GetWidth() != width || page->GetHeight() != height) {
        page.reset(); // one page at a time: the biggest takes 805 MB
        page = MakePage(width, height);
    }
    return *page;
}

// "6000x4000", built by appending: GCC 12 warns falsely on a literal + std::string at -O3.
std::string SizeName(int width, int height)
{
    std::string name = std::to_string(width);
    name += 'x';
    name += std::to_string(height);
    return name;
}

void SetPixelRate(benchmark::State& state, int width, int height)
{
    state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(width) * height * 1e-9,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void Global(benchmark::State& state, int width, int height)
{
    const TBitmap& page = Page(width, height);
    for (auto _ : state)
        benchmark::DoNotOptimize(BinarizeBitmap(page, 128).get());
    SetPixelRate(state, width, height);
}

void Local(benchmark::State& state, LocalThreshold settings, int width, int height)
{
    const TBitmap& page = Page(width, height);
    for (auto _ : state)
        benchmark::DoNotOptimize(BinarizeLocal(page, settings).get());
    SetPixelRate(state, width, height);
}

// On Sauvola's result; after the first run nothing is left to remove, but
// each run labels every run of black pixels again.
void DespeckleAfterSauvola(benchmark::State& state, int width, int height)
{
    auto result = BinarizeLocal(Page(width, height), LocalDefaults(LocalMethod::Sauvola, width));
    for (auto _ : state) {
        Despeckle(*result, 8);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, width, height);
}

// Collects each benchmark's time in milliseconds.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median")
                ms[run.run_name.function_name] = run.GetAdjustedRealTime() /
                                                 benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
    }
    std::map<std::string, double> ms;
};

// The page's luminance to a file, and each peer's median milliseconds on it.
std::map<std::string, double> Peers(int width, int height)
{
    const std::string path = "/tmp/local_bench_page.grey";
    {
        const TBitmap& page = Page(width, height);
        std::ofstream out(path, std::ios::binary);
        std::vector<char> row(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* p = page.GetScanline(y);
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<char>(PixelLuma(p[3 * x], p[3 * x + 1], p[3 * x + 2]));
            out.write(row.data(), width);
        }
    }
    std::map<std::string, double> peers;
    std::string command = "/usr/bin/python3 " LOCAL_PEERS_SCRIPT " ";
    for (const std::string& argument : {path, std::to_string(width), std::to_string(height), std::string("3")}) {
        command += argument;
        command += ' ';
    }
    command += "2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char name[32];
        double ms = 0;
        while (std::fscanf(pipe, "%31s %lf", name, &ms) == 2)
            peers[name] = ms;
        pclose(pipe);
    }
    std::remove(path.c_str());
    return peers;
}

void PrintTable(const std::map<std::string, double>& ms, const std::map<std::string, double>& peers)
{
    const auto at = [&](std::string name) {
        name += '/';
        name += SizeName(kWidth, kHeight);
        return ms.at(name);
    };
    const double global = at("Global"), sauvola = at("Sauvola");
    std::printf("\n%-12s %10s %10s   (limit)\n", "6000x4000", "ms", "x global");
    const auto row = [&](const char* name, double value, const char* limit) {
        std::printf("%-12s %10.2f %10.2f   %s\n", name, value, value / global, limit);
    };
    row("global", global, "");
    row("Sauvola", sauvola, "3");
    row("Wolf", at("Wolf"), "");
    row("Bradley", at("Bradley"), "2");
    row("despeckle", at("Despeckle"), "");
    for (const char* peer : {"opencv", "skimage"}) {
        if (const auto it = peers.find(peer); it != peers.end())
            std::printf("%-12s %10.2f %10.2f   Sauvola %.1f times as fast (at least 20)\n", peer, it->second,
                        it->second / global, it->second / sauvola);
        else
            std::printf("%-12s %10s   (not installed for /usr/bin/python3)\n", peer, "-");
    }
}

void RegisterPage()
{
    const auto add = [](std::string name, auto&&... args) {
        name += '/';
        name += SizeName(kWidth, kHeight);
        benchmark::RegisterBenchmark(name.c_str(), args..., kWidth, kHeight)->Unit(benchmark::kMillisecond);
    };
    add("Global", Global);
    for (const auto& [name, method] : {std::pair{"Sauvola", LocalMethod::Sauvola}, {"Wolf", LocalMethod::Wolf},
                                       {"Bradley", LocalMethod::Bradley}})
        add(name, Local, LocalDefaults(method, kWidth));
    add("Despeckle", DespeckleAfterSauvola);
}

// Sauvola at each size (its window the default), then each method at a few windows on the page.
void RegisterScaling()
{
    const std::pair<int, int> sizes[] = {{1000, 1000}, {3000, 2000}, {6000, 4000}, {12000, 8000}, {16384, 16384}};
    for (const auto& [w, h] : sizes)
        benchmark::RegisterBenchmark(("SauvolaAtSize/" + SizeName(w, h)).c_str(), Local,
                                     LocalDefaults(LocalMethod::Sauvola, w), w, h)
            ->Unit(benchmark::kMillisecond);
    for (const auto& [name, method] : {std::pair{"Sauvola", LocalMethod::Sauvola}, {"Wolf", LocalMethod::Wolf},
                                       {"Bradley", LocalMethod::Bradley}})
        for (const int window : {7, 31, 101, 255, 751}) {
            LocalThreshold settings = LocalDefaults(method, kWidth);
            settings.window = window;
            benchmark::RegisterBenchmark((std::string(name) + "Window/" + std::to_string(window)).c_str(), Local,
                                         settings, kWidth, kHeight)
                ->Unit(benchmark::kMillisecond);
        }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::AddCustomContext("simd_target", hwy::TargetName(hwy::SupportedAndGeneratedTargets().front()));
    benchmark::AddCustomContext("kernel_threads", std::to_string(CurrentKernelSplit().threads));
    const bool scaling = argc > 1 && std::string(argv[1]) == "--scaling";
    if (scaling) {
        argv[1] = argv[0];
        --argc, ++argv;
        RegisterScaling();
    } else {
        RegisterPage();
    }
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (!scaling && collector.ms.size() >= 5)
        PrintTable(collector.ms, Peers(kWidth, kHeight));
    benchmark::Shutdown();
}
