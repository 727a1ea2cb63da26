// Loading a 6000 x 4000 24-bit BMP file beside reading the same file into
// memory, in the same run; prints the ratio, which must stay at most 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bmp/bmp.h"
#include "core/filebytes.h"
#include "core/picture.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

std::string g_path;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string WriteTestFile()
{
    const std::size_t stride = (3 * std::size_t{kWidth} + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> b(54 + stride * kHeight);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, kWidth);
    Put32(b, 22, kHeight);
    b[26] = 1;
    b[28] = 24;
    std::mt19937 random(7);
    for (std::size_t i = 54; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(random());
    const auto path = std::filesystem::temp_directory_path() / ("load_bench_" + std::to_string(::getpid()) + ".bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
    return path.string();
}

void ReadFile(benchmark::State& state)
{
    for (auto _ : state) {
        const FileBytes bytes = FileBytes::Read(g_path);
        benchmark::DoNotOptimize(bytes.Span().data());
    }
}

void LoadFile(benchmark::State& state)
{
    for (auto _ : state) {
        TPicture picture(ReadBmp);
        picture.LoadFromFile(g_path.c_str());
        benchmark::DoNotOptimize(picture.GetBitmap().GetScanline(0));
    }
}

void DecodeOnly(benchmark::State& state)
{
    const FileBytes bytes = FileBytes::Read(g_path);
    for (auto _ : state) {
        const TBitmap bitmap = ReadBmp(bytes.Span(), g_path);
        benchmark::DoNotOptimize(bitmap.GetScanline(0));
    }
}

BENCHMARK(ReadFile)->Name("read 6000x4000 24-bit file into memory")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadFile)->Name("load 6000x4000 24-bit BMP (TPicture)")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeOnly)->Name("decode only (ReadBmp from memory)")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per iteration, in nanoseconds.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    g_path = WriteTestFile();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::filesystem::remove(g_path);
    const double read = recorder.times["read 6000x4000 24-bit file into memory"];
    const double load = recorder.times["load 6000x4000 24-bit BMP (TPicture)"];
    if (read > 0 && load > 0)
        std::printf("load / read = %.2f (%.2f ms / %.2f ms); the limit is 2\n", load / read, load, read);
    benchmark::Shutdown();
    return 0;
}
