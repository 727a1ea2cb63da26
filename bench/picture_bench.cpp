// Loading PNG and JPEG pictures, each beside what it must keep up with, in
// the same run; the ratios are printed after it:
// - a 6000 x 4000 photo-like PNG file and JPEG file loaded through TPicture,
//   as the window loads them, beside libspng decoding the file's bytes to
//   8-bit RGB and TurboJPEG decoding them to BGR, each after reading the file
//   into memory;
// - the same PNG stream embedded in a BMP file, from memory, beside libspng
//   alone: at most 1.05;
// - the hostile shapes, from memory, each under 2 s: a 1-bit grey PNG and a
//   16-bit RGBA one of 16384 x 16384, and a progressive JPEG of 500 nearly
//   empty scans over 16384 x 16384, which is refused by its markers.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/picture.h"
#include "bmp_writer.h"
#include "core/exception.h"
#include "core/picture.h"
#include "encoders.h"

namespace {

using bmptest::Bytes;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kHuge = 16384;

// Smooth gradients with noise that grows towards the bottom, as a clear sky
// above a textured ground, 8-bit RGB, top row first.
Bytes Photo()
{
    Bytes rgb(3 * std::size_t{kWidth} * kHeight);
    std::minstd_rand random(11);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = double(x) / kWidth, v = double(y) / kHeight, noise = 48.0 * v;
            const double base[3] = {200 - 150 * v + 40 * std::sin(6 * u), 120 + 90 * std::sin(3 * u + 2 * v),
                                    230 - 180 * v * v};
            for (int c = 0; c < 3; ++c) {
                const double jitter = noise * (static_cast<double>(random() % 1024) / 1023.0 - 0.5);
                rgb[3 * (std::size_t{kWidth} * y + x) + c] =
                    static_cast<std::uint8_t>(std::clamp(base[c] + jitter, 0.0, 255.0));
            }
        }
    return rgb;
}

std::string WriteTempFile(const std::string& name, const Bytes& b)
{
    const auto path = std::filesystem::temp_directory_path() / ("picture_bench_" + std::to_string(::getpid()) + name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
    return path.string();
}

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A huge PNG of one colour, encoded a row at a time, so that its raw rows
// never sit in memory at once.
Bytes HugePng(std::uint8_t colourType, std::uint8_t depth, std::size_t rowBytes)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> png(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(png.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = kHuge;
    ihdr.bit_depth = depth;
    ihdr.color_type = colourType;
    spng_set_ihdr(png.get(), &ihdr);
    spng_encode_image(png.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    const Bytes row(rowBytes, 0x5A);
    for (int y = 0; y < kHuge; ++y)
        spng_encode_row(png.get(), row.data(), row.size());
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(png.get(), &size, &error);
    if (!buffer)
        bmptest::EncoderFailed("PNG", spng_strerror(error));
    const Bytes stream(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    std::free(buffer);
    return stream;
}

// A grey progressive JPEG over 16384 x 16384 with its last scan repeated to
// 500 scans in all, each walking every block and adding nothing.
Bytes ManyScansJpeg()
{
    const Bytes grey(std::size_t{kHuge} * kHuge, 0x80);
    Bytes jpeg = bmptest::EncodeJpeg(grey, kHuge, kHuge, TJPF_GRAY, TJSAMP_GRAY, TJFLAG_PROGRESSIVE);
    std::size_t last = 0, scans = 0;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)
            last = at, ++scans;
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
    for (; scans < 500; ++scans)
        jpeg.insert(jpeg.end() - 2, scan.begin(), scan.end());
    return jpeg;
}

// Each picture is made on first use, outside the timed loop, so that a run
// filtered to one benchmark makes only what it needs.
const Bytes& PhotoRgb()
{
    static const Bytes rgb = Photo();
    return rgb;
}

const Bytes& PhotoPng()
{
    static const Bytes png = bmptest::EncodeRgbPng(kWidth, kHeight, PhotoRgb());
    return png;
}

// Removed at the end of the run, if it was made.
std::vector<std::string> g_files;

const std::string& PngPath()
{
    static const std::string path = g_files.emplace_back(WriteTempFile(".png", PhotoPng()));
    return path;
}

const std::string& JpegPath()
{
    static const std::string path = g_files.emplace_back(
        WriteTempFile(".jpg", bmptest::EncodeJpeg(PhotoRgb(), kWidth, kHeight, TJPF_RGB, TJSAMP_420)));
    return path;
}

const Bytes& EmbeddedPng()
{
    static const Bytes file = [] {
        bmptest::BmpFields f;
        f.width = kWidth;
        f.height = kHeight;
        f.bitsPerPixel = 0;
        f.compression = 5;
        f.imageSize = static_cast<std::uint32_t>(PhotoPng().size());
        f.pixels = PhotoPng();
        return bmptest::WriteBmp(f);
    }();
    return file;
}

const Bytes& Grey1Png()
{
    static const Bytes png = HugePng(SPNG_COLOR_TYPE_GRAYSCALE, 1, kHuge / 8);
    return png;
}

const Bytes& Rgba16Png()
{
    static const Bytes png = HugePng(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, 8 * std::size_t{kHuge});
    return png;
}

const Bytes& ScansJpeg()
{
    static const Bytes jpeg = ManyScansJpeg();
    return jpeg;
}

void LoadFile(benchmark::State& state, const std::string& (*file)())
{
    const std::string& path = file();
    for (auto _ : state) {
        TPicture picture(ReadPicture);
        picture.LoadFromFile(path.c_str());
        benchmark::DoNotOptimize(picture.GetBitmap().GetScanline(0));
    }
}

// libspng alone: the stream to 8-bit RGB in one buffer.
void SpngDecode(const Bytes& png)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size);
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
    if (spng_decode_image(ctx.get(), out.get(), size, SPNG_FMT_RGB8, 0) != 0)
        std::abort();
    benchmark::DoNotOptimize(out[size - 1]);
}

void SpngFile(benchmark::State& state)
{
    const std::string& path = PngPath();
    for (auto _ : state)
        SpngDecode(ReadWholeFile(path));
}

void SpngMemory(benchmark::State& state)
{
    const Bytes& png = PhotoPng();
    for (auto _ : state)
        SpngDecode(png);
}

void TurboJpegFile(benchmark::State& state)
{
    const std::unique_ptr<void, decltype(&tjDestroy)> jpeg(tjInitDecompress(), tjDestroy);
    const std::string& path = JpegPath();
    for (auto _ : state) {
        const Bytes stream = ReadWholeFile(path);
        const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[3 * std::size_t{kWidth} * kHeight]);
        if (tjDecompress2(jpeg.get(), stream.data(), stream.size(), out.get(), kWidth, 0, kHeight, TJPF_BGR, 0) != 0)
            std::abort();
        benchmark::DoNotOptimize(out[0]);
    }
}

// From memory; a refusal counts as done.
void Decode(benchmark::State& state, const Bytes& (*file)())
{
    const Bytes& bytes = file();
    for (auto _ : state) {
        try {
            MemoryBytes source(bytes);
            benchmark::DoNotOptimize(ReadPicture(source, "bench", {}).GetWidth());
        } catch (const Exception&) {
        }
    }
}

const char kPngFile[] = "PNG file (TPicture)", kSpngFile[] = "libspng alone (file read, RGB8)";
const char kJpegFile[] = "JPEG file (TPicture)", kTurboFile[] = "TurboJPEG alone (file read, BGR)";
const char kEmbedded[] = "embedded PNG (from memory)", kSpngMemory[] = "libspng alone (from memory, RGB8)";
const char kGrey1[] = "1-bit 16384^2 PNG", kRgba16[] = "16-bit RGBA 16384^2 PNG",
           kScans[] = "500-scan 16384^2 JPEG (refused)";

BENCHMARK_CAPTURE(LoadFile, png, &PngPath)->Name(kPngFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SpngFile)->Name(kSpngFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadFile, jpeg, &JpegPath)->Name(kJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TurboJpegFile)->Name(kTurboFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decode, embedded, &EmbeddedPng)->Name(kEmbedded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SpngMemory)->Name(kSpngMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decode, grey1, &Grey1Png)->Name(kGrey1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decode, rgba16, &Rgba16Png)->Name(kRgba16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decode, scans, &ScansJpeg)->Name(kScans)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per iteration, in milliseconds.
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

void PrintRatio(Recorder& recorder, const char* ours, const char* theirs, const char* limit)
{
    const double a = recorder.times[ours], b = recorder.times[theirs];
    if (a > 0 && b > 0)
        std::printf("%s / %s = %.2f (%.1f ms / %.1f ms)%s\n", ours, theirs, a / b, a, b, limit);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    for (const std::string& file : g_files)
        std::filesystem::remove(file);
    PrintRatio(recorder, kPngFile, kSpngFile, "");
    PrintRatio(recorder, kJpegFile, kTurboFile, "");
    PrintRatio(recorder, kEmbedded, kSpngMemory, "; the limit is 1.05");
    for (const char* hostile : {kGrey1, kRgba16, kScans})
        if (recorder.times.count(hostile) != 0)
            std::printf("%s: %.1f ms; the limit is 2000 ms\n", hostile, recorder.times[hostile]);
    benchmark::Shutdown();
    return 0;
}
