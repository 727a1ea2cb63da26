// Loading 6000 x 4000 BMP files, each beside what it must keep up with, in
// the same run; the ratios are printed after it:
// - a 24-bit file of noise loaded (TPicture) beside reading the file into
//   memory: at most 1.3;
// - files refused by their headers, a 2 GiB one that is not a BMP and a
//   768 MiB one a byte short (TPicture): each under 50 ms, as their pixel
//   data is never read (both files are sparse);
// - a photo-like picture with a 256-colour palette loaded from an RLE8 file
//   (TPicture, as the window loads it) beside the same picture loaded from a
//   24-bit file: at most 2.5. The RLE8 file is a quarter of the size, so it
//   takes less reading and more decoding, its codes checked on one thread
//   before they are decoded on all; both decodes from memory are printed
//   too;
// - a photo-like picture decoded from an embedded PNG beside libspng decoding
//   the same PNG stream alone: at most 1.2;
// - each kind of file (24-bit, 32-bit bit-fields, 16-bit 565, 8-bit palette,
//   1-bit, RLE8 photo-like) at 6000 x 4000 and 1920 x 1080, loaded (TPicture)
//   beside the floor (reading the file into memory kept between runs, plus
//   copying the picture's 24-bit bytes) and beside the libraries a user could
//   load it with instead (peers.h): at most 1.5 times the floor at 6000 x 4000
//   (RLE8 2.5), and no slower than the fastest peer.
//
// The runs are repeated and interleaved in a random order, so that all of
// them see the same state of the machine; medians are compared. Pass
// --benchmark_filter=... to run some of them, and --one-core to run
// everything on one core with the kernels on one thread, as a batch that
// loads a file a core does: each kind at most 1.5 times the floor at 6000 x
// 4000, RLE8 too, and at 1920 x 1080 no slower than the fastest peer.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"
#include "core/filebytes.h"
#include "core/pixelmemory.h"
#include "core/picture.h"
#include "core/pool.h"
#include "encoders.h"
#include "peers.h"

namespace {

using bmptest::BmpFields;
using bmptest::Bytes;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

std::string g_path;   // the 24-bit file of noise
std::string g_photo24Path, g_photoRle8Path; // the photo's two files
std::string g_notBmpPath, g_shortPath;      // the sparse files refused by their headers
Bytes g_photo24;      // the photo with a palette, as 24-bit rows
Bytes g_photoRle8;    // the same as RLE8
Bytes g_png;          // the photo in full colour, as a PNG stream
Bytes g_photoPng;     // the same stream embedded in a BMP file

std::size_t Stride24()
{
    return (3 * std::size_t{kWidth} + 3) & ~std::size_t{3};
}

std::string WriteTempFile(const std::string& name, const Bytes& b)
{
    const auto path = std::filesystem::temp_directory_path() / ("load_bench_" + std::to_string(::getpid()) + name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
    return path.string();
}

std::string WriteNoiseFile()
{
    BmpFields f;
    f.width = kWidth;
    f.height = kHeight;
    f.pixels.resize(Stride24() * kHeight);
    std::mt19937 random(7);
    for (std::uint8_t& byte : f.pixels)
        byte = static_cast<std::uint8_t>(random());
    return WriteTempFile("_noise.bmp", bmptest::WriteBmp(f));
}

// A photo-like picture, top row first, 8-bit RGB: smooth gradients over the
// whole picture, with noise that grows from none at the top to strong at the
// bottom, as a clear sky above a textured ground.
Bytes Photo(int width = kWidth, int height = kHeight)
{
    Bytes rgb(3 * std::size_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height));
    std::minstd_rand random(11);
    for (int y = 0; y < height; ++y) {
        const double noise = 48.0 * y / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double base[3] = {200 - 150 * v + 40 * std::sin(6 * u), 120 + 90 * std::sin(3 * u + 2 * v),
                                    230 - 180 * v * v};
            for (int c = 0; c < 3; ++c) {
                const double jitter = noise * (static_cast<double>(random() % 1024) / 1023.0 - 0.5);
                rgb[3 * (std::size_t{static_cast<unsigned>(width)} * y + x) + c] =
                    static_cast<std::uint8_t>(std::clamp(base[c] + jitter, 0.0, 255.0));
            }
        }
    }
    return rgb;
}

// The palette: 8 levels of red and green, 4 of blue.
bmptest::Rgb PaletteColour(unsigned index)
{
    return {static_cast<std::uint8_t>((index >> 5) * 255 / 7), static_cast<std::uint8_t>((index >> 2 & 7) * 255 / 7),
            static_cast<std::uint8_t>((index & 3) * 255 / 3)};
}

std::vector<std::uint8_t> Quantise(const Bytes& rgb)
{
    std::vector<std::uint8_t> indices(rgb.size() / 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] =
            static_cast<std::uint8_t>((rgb[3 * i] >> 5) << 5 | (rgb[3 * i + 1] >> 5) << 2 | rgb[3 * i + 2] >> 6);
    return indices;
}

Bytes Write24(const std::vector<std::uint8_t>& indices)
{
    BmpFields f;
    f.width = kWidth;
    f.height = kHeight;
    f.pixels.resize(Stride24() * kHeight);
    for (int y = 0; y < kHeight; ++y) { // stored bottom row first
        std::uint8_t* out = f.pixels.data() + Stride24() * static_cast<std::size_t>(kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            const bmptest::Rgb c = PaletteColour(indices[std::size_t{kWidth} * y + x]);
            out[3 * x] = c.b;
            out[3 * x + 1] = c.g;
            out[3 * x + 2] = c.r;
        }
    }
    return bmptest::WriteBmp(f);
}

// How many pixels from x on repeat row[x], at most 255.
int RunAt(const std::uint8_t* row, int width, int x)
{
    int end = x + 1;
    while (end < width && end - x < 255 && row[end] == row[x])
        ++end;
    return end - x;
}

// One row as RLE8: a run of 3 or more equal pixels as a count and an index;
// the pixels between runs as literal runs (absolute mode, padded to an even
// length), or as runs of 1 where fewer than 3 are left.
void EncodeRle8Row(const std::uint8_t* row, int width, Bytes& out, std::size_t& pixelsInRuns)
{
    int x = 0;
    while (x < width) {
        const int run = RunAt(row, width, x);
        if (run >= 3) {
            out.insert(out.end(), {static_cast<std::uint8_t>(run), row[x]});
            pixelsInRuns += static_cast<std::size_t>(run);
            x += run;
            continue;
        }
        int end = x;
        while (end < width && end - x < 255 && RunAt(row, width, end) < 3)
            ++end;
        const int count = end - x;
        if (count < 3) {
            for (; x < end; ++x)
                out.insert(out.end(), {1, row[x]});
            continue;
        }
        out.insert(out.end(), {0, static_cast<std::uint8_t>(count)});
        out.insert(out.end(), row + x, row + end);
        if (count % 2 != 0)
            out.push_back(0);
        x = end;
    }
}

Bytes WriteRle8(const std::vector<std::uint8_t>& indices, int width = kWidth, int height = kHeight)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = 8;
    f.compression = 1;
    for (unsigned i = 0; i < 256; ++i)
        f.palette.push_back(PaletteColour(i));
    std::size_t pixelsInRuns = 0;
    for (int y = height - 1; y >= 0; --y) { // stored bottom row first
        EncodeRle8Row(indices.data() + std::size_t{static_cast<unsigned>(width)} * y, width, f.pixels, pixelsInRuns);
        f.pixels.insert(f.pixels.end(), {0, static_cast<std::uint8_t>(y == 0 ? 1 : 0)}); // end of line, of bitmap
    }
    f.imageSize = static_cast<std::uint32_t>(f.pixels.size());
    std::printf("RLE8 photo, %d x %d: %.1f MB, %.0f%% of its pixels in runs of 3 or more, the rest in literal runs\n",
                width, height, static_cast<double>(f.pixels.size()) / 1e6,
                100.0 * static_cast<double>(pixelsInRuns) / (double(width) * height));
    return bmptest::WriteBmp(f);
}

Bytes EmbedPng(const Bytes& png)
{
    BmpFields f;
    f.width = kWidth;
    f.height = kHeight;
    f.bitsPerPixel = 0;
    f.compression = 5;
    f.imageSize = static_cast<std::uint32_t>(png.size());
    f.pixels = png;
    return bmptest::WriteBmp(f);
}

// A sparse file of size bytes that starts with head.
std::string WriteSparseFile(const std::string& name, const Bytes& head, std::uint64_t size)
{
    const std::string path = WriteTempFile(name, head);
    std::filesystem::resize_file(path, size);
    return path;
}

// The headers of a 16384 x 16384 24-bit file, without its pixel data.
Bytes BigFileHeaders()
{
    BmpFields f;
    f.width = 16384;
    f.height = 16384;
    return bmptest::WriteBmp(f);
}

void MakePictures()
{
    g_notBmpPath = WriteSparseFile("_not_a_bmp.bmp", {'G', 'I', 'F', '8', '9', 'a'}, std::uint64_t{1} << 31);
    g_shortPath = WriteSparseFile("_short.bmp", BigFileHeaders(), 54 + std::uint64_t{3} * 16384 * 16384 - 1);
    g_path = WriteNoiseFile();
    const Bytes photo = Photo();
    const std::vector<std::uint8_t> indices = Quantise(photo);
    g_photo24 = Write24(indices);
    g_photoRle8 = WriteRle8(indices);
    g_photo24Path = WriteTempFile("_photo24.bmp", g_photo24);
    g_photoRle8Path = WriteTempFile("_photo_rle8.bmp", g_photoRle8);
    g_png = bmptest::EncodeRgbPng(kWidth, kHeight, photo);
    g_photoPng = EmbedPng(g_png);
}

// Reading the whole file into a block of pixel memory kept for all runs,
// as the loader's pixel memory keeps the block of a released bitmap: the
// least a load of the file can cost.
void ReadFile(benchmark::State& state)
{
    const std::size_t size = std::filesystem::file_size(g_path);
    const std::shared_ptr<std::uint8_t[]> block = AllocatePixels(size);
    std::memset(block.get(), 0, size);
    for (auto _ : state) {
        FileBytes file(g_path);
        if (file.ReadAt(0, {block.get(), size}) != size)
            state.SkipWithError("the file came up short");
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
}

void LoadFile(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        TPicture picture(ReadBmp);
        picture.LoadFromFile(path->c_str());
        benchmark::DoNotOptimize(picture.GetBitmap().GetScanline(0));
    }
}

void Refuse(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        TPicture picture(ReadBmp);
        try {
            picture.LoadFromFile(path->c_str());
            state.SkipWithError("the file was loaded");
        } catch (const Exception&) {
        }
    }
}

void DecodeOnly(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(g_path));
    FileBytes(g_path).ReadAt(0, bytes);
    for (auto _ : state) {
        const TBitmap bitmap = ReadBmp(bytes, g_path);
        benchmark::DoNotOptimize(bitmap.GetScanline(0));
    }
}

// ReadBmp on a file already in memory.
void Decode(benchmark::State& state, const Bytes* file)
{
    for (auto _ : state) {
        const TBitmap bitmap = ReadBmp(*file, "photo.bmp");
        benchmark::DoNotOptimize(bitmap.GetScanline(0));
    }
    state.counters["MB in"] = static_cast<double>(file->size());
}

// libspng on its own, into one buffer kept for all runs as the reader's
// pixel memory keeps the block of a released bitmap.
void PngAlone(benchmark::State& state)
{
    const std::size_t size = 3 * kPixels;
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
    for (auto _ : state) {
        spng_ctx* png = spng_ctx_new(0);
        spng_set_png_buffer(png, g_png.data(), g_png.size());
        if (const int error = spng_decode_image(png, out.get(), size, SPNG_FMT_RGB8, 0))
            state.SkipWithError(spng_strerror(error));
        spng_ctx_free(png);
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
}

// Each kind of file, at each size, beside the floor and the peers.

struct PictureSize {
    int width, height;
};
constexpr PictureSize kSizes[] = {{6000, 4000}, {1920, 1080}};

// A file of one kind and size, and what its load is measured beside.
struct KindFile {
    std::string kind;
    PictureSize size;
    std::string path;
    double floorLimit; // the most times the floor its load may take, at 6000 x 4000
};
std::vector<KindFile> g_kinds;
bool g_oneCore = false;

std::size_t StrideOf(int width, unsigned bits)
{
    return (std::size_t{static_cast<unsigned>(width)} * bits + 31) / 32 * 4;
}

// The photo's pixels in rows of bits each, stored bottom row first; value
// gives the stored value of the pixel at (x, y), top row first.
template <class Value>
Bytes PackedRows(PictureSize size, unsigned bits, Value value)
{
    const std::size_t stride = StrideOf(size.width, bits);
    Bytes pixels(stride * static_cast<std::size_t>(size.height));
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* out = pixels.data() + stride * static_cast<std::size_t>(size.height - 1 - y);
        for (int x = 0; x < size.width; ++x) {
            const std::uint32_t v = value(x, y);
            if (bits == 1)
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | v << (7 - x % 8));
            else
                for (unsigned b = 0; b < bits / 8; ++b)
                    out[std::size_t{static_cast<unsigned>(x)} * (bits / 8) + b] = static_cast<std::uint8_t>(v >> 8 * b);
        }
    }
    return pixels;
}

// The photo as a file of each kind: full colour in 24, 32 and 16 bits, its
// palette picture in 8 bits and RLE8, and dithered to black and white.
void MakeKindFiles(PictureSize size, const Bytes& rgb, const std::vector<std::uint8_t>& indices)
{
    const auto at = [&](int x, int y) { return rgb.data() + 3 * (std::size_t{static_cast<unsigned>(size.width)} * y + x); };
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    const auto add = [&](const char* kind, BmpFields f, double limit) {
        f.width = size.width;
        f.height = size.height;
        g_kinds.push_back({kind, size, WriteTempFile("_" + name + "_" + kind + ".bmp", bmptest::WriteBmp(f)), limit});
    };
    BmpFields f;
    f.pixels = PackedRows(size, 24, [&](int x, int y) { return std::uint32_t{at(x, y)[2]} | at(x, y)[1] << 8 | at(x, y)[0] << 16; });
    add("24-bit", f, 1.5);
    f.bitsPerPixel = 32;
    f.compression = 3;
    f.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    f.pixels = PackedRows(size, 32, [&](int x, int y) { return std::uint32_t{at(x, y)[2]} | at(x, y)[1] << 8 | at(x, y)[0] << 16; });
    add("32-bit bit-fields", f, 1.5);
    f.bitsPerPixel = 16;
    f.masks = {0xF800, 0x07E0, 0x001F, 0};
    f.pixels = PackedRows(size, 16, [&](int x, int y) {
        return std::uint32_t{at(x, y)[2]} >> 3 | (at(x, y)[1] >> 2) << 5 | (at(x, y)[0] >> 3) << 11;
    });
    add("16-bit 565", f, 1.5);
    f = {};
    f.bitsPerPixel = 8;
    for (unsigned i = 0; i < 256; ++i)
        f.palette.push_back(PaletteColour(i));
    f.pixels = PackedRows(size, 8, [&](int x, int y) { return indices[std::size_t{static_cast<unsigned>(size.width)} * y + x]; });
    add("8-bit palette", f, 1.5);
    f.bitsPerPixel = 1;
    f.palette = {{0, 0, 0}, {255, 255, 255}};
    f.pixels = PackedRows(size, 1, [&](int x, int y) { // ordered dither of the green channel
        static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        return std::uint32_t{at(x, y)[1] * 16 / 256 > kBayer[y % 4][x % 4]};
    });
    add("1-bit", f, 1.5);
    const Bytes rle8 = WriteRle8(indices, size.width, size.height);
    // Its codes are checked on one thread before the bitmap is made, then decoded in bands on all of them.
    g_kinds.push_back({"RLE8 photo-like", size, WriteTempFile("_" + name + "_rle8.bmp", rle8), g_oneCore ? 1.5 : 2.5});
}

void MakeKindFiles()
{
    for (const PictureSize size : kSizes) {
        const Bytes rgb = Photo(size.width, size.height);
        MakeKindFiles(size, rgb, Quantise(rgb));
    }
}

// The least a load of the file can cost: reading it into memory kept for
// all runs, as the loader's pixel memory keeps the block of a released
// bitmap, and copying the picture's 24-bit bytes into kept memory.
void Floor(benchmark::State& state, const KindFile* file)
{
    const std::size_t size = std::filesystem::file_size(file->path);
    const std::size_t picture = 3 * std::size_t{static_cast<unsigned>(file->size.width)} * static_cast<unsigned>(file->size.height);
    const std::shared_ptr<std::uint8_t[]> block = AllocatePixels(size);
    const std::shared_ptr<std::uint8_t[]> from = AllocatePixels(picture), to = AllocatePixels(picture);
    std::memset(block.get(), 0, size);
    std::memset(from.get(), 1, picture);
    std::memset(to.get(), 0, picture);
    for (auto _ : state) {
        FileBytes bytes(file->path);
        if (bytes.ReadAt(0, {block.get(), size}) != size)
            state.SkipWithError("the file came up short");
        std::memcpy(to.get(), from.get(), picture);
        benchmark::DoNotOptimize(block.get());
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
}

void LoadWithPeer(benchmark::State& state, const KindFile* file, PeerLoader peer)
{
    for (auto _ : state)
        if (!peer.load(file->path)) {
            state.SkipWithError("the library cannot read this file");
            break;
        }
}

std::string KindName(const KindFile& file, const char* loader)
{
    return std::to_string(file.size.width) + "x" + std::to_string(file.size.height) + " " + file.kind + ": " + loader;
}

constexpr char kProject[] = "this program", kFloor[] = "floor";

void RegisterKinds()
{
    for (const KindFile& file : g_kinds) {
        const auto set = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
        set(benchmark::RegisterBenchmark(KindName(file, kFloor).c_str(), Floor, &file));
        set(benchmark::RegisterBenchmark(KindName(file, kProject).c_str(), LoadFile, &file.path));
        for (const PeerLoader& peer : PeerLoaders())
            set(benchmark::RegisterBenchmark(KindName(file, peer.name).c_str(), LoadWithPeer, &file, peer));
    }
}

const char kRead[] = "read 6000x4000 24-bit file into memory";
const char kLoad[] = "load 6000x4000 24-bit BMP (TPicture)";
const char kRefuseNotBmp[] = "refuse a 2 GiB file that is not a BMP (TPicture)";
const char kRefuseShort[] = "refuse a 768 MiB file a byte short (TPicture)";
const char kLoadPhoto24[] = "load 6000x4000 photo, 24-bit file (TPicture)";
const char kLoadPhotoRle8[] = "load 6000x4000 photo, RLE8 file (TPicture)";
const char kPhoto24[] = "decode 6000x4000 photo, 24-bit";
const char kPhotoRle8[] = "decode 6000x4000 photo, RLE8";
const char kPhotoPng[] = "decode 6000x4000 photo, embedded PNG";
const char kPngAlone[] = "libspng alone, the same PNG stream";

BENCHMARK(ReadFile)->Name(kRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadFile, noise, &g_path)->Name(kLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Refuse, notBmp, &g_notBmpPath)->Name(kRefuseNotBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Refuse, cutShort, &g_shortPath)->Name(kRefuseShort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeOnly)->Name("decode only (ReadBmp from memory)")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadFile, photo24, &g_photo24Path)->Name(kLoadPhoto24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadFile, rle8, &g_photoRle8Path)->Name(kLoadPhotoRle8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decode, photo24, &g_photo24)->Name(kPhoto24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decode, rle8, &g_photoRle8)->Name(kPhotoRle8)->Unit(benchmark::kMillisecond)->UseRealTime();
// A few seconds each, for more than two runs of a PNG.
BENCHMARK_CAPTURE(Decode, png, &g_photoPng)->Name(kPhotoPng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(PngAlone)->Name(kPngAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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

void PrintRatio(Recorder& recorder, const char* slow, const char* fast, const char* what, double limit)
{
    const double a = recorder.times[slow], b = recorder.times[fast];
    if (a > 0 && b > 0)
        std::printf("%s = %.2f (%.2f ms / %.2f ms); the limit is %.1f\n", what, a / b, a, b, limit);
}

// Each kind beside the floor and the fastest peer, in ms, as a table.
void PrintKinds(Recorder& recorder)
{
    std::printf("\n| file | this program | fastest peer | floor | program / floor | program / peer |\n"
                "|---|---|---|---|---|---|\n");
    for (const KindFile& file : g_kinds) {
        const double project = recorder.times[KindName(file, kProject)];
        const double floor = recorder.times[KindName(file, kFloor)];
        const char* fastest = "none";
        double peer = 0;
        for (const PeerLoader& p : PeerLoaders())
            if (const double t = recorder.times[KindName(file, p.name)]; t > 0 && (peer == 0 || t < peer)) {
                peer = t;
                fastest = p.name;
            }
        if (project <= 0)
            continue;
        const bool large = file.size.width == kSizes[0].width;
        std::printf("| %dx%d %s | %.2f | %s %.2f | %.2f | %.2f%s | %.2f%s |\n", file.size.width, file.size.height,
                    file.kind.c_str(), project, fastest, peer, floor, floor > 0 ? project / floor : 0,
                    large && floor > 0 && project / floor > file.floorLimit ? " (over the limit)" : "",
                    peer > 0 ? project / peer : 0, peer > 0 && project > peer ? " (slower)" : "");
    }
}

// Takes --one-core out of the arguments: then this thread, and every thread
// started after it, runs on the first CPU the process may use, and the
// kernels keep to the calling thread.
void TakeOneCore(std::vector<char*>& args)
{
    const auto flag = std::find_if(args.begin(), args.end(), [](const char* a) { return std::strcmp(a, "--one-core") == 0; });
    if (flag == args.end())
        return;
    args.erase(flag);
    g_oneCore = true;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) {
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
                std::printf("on CPU %d alone, the kernels on one thread\n", cpu);
                break;
            }
    SetKernelSplit({1, 0});
}

} // namespace

int main(int argc, char** argv)
{
    // Repeated and interleaved unless told otherwise, each result a median.
    std::vector<char*> args(argv, argv + argc);
    TakeOneCore(args);
    std::string repetitions = "--benchmark_repetitions=5", interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MakePictures();
    MakeKindFiles();
    RegisterKinds();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    for (const std::string* path : {&g_path, &g_photo24Path, &g_photoRle8Path, &g_notBmpPath, &g_shortPath})
        std::filesystem::remove(*path);
    for (const KindFile& file : g_kinds)
        std::filesystem::remove(file.path);
    PrintRatio(recorder, kLoad, kRead, "load / read", 1.3);
    for (const char* refusal : {kRefuseNotBmp, kRefuseShort})
        std::printf("%s: %.3f ms; the limit is 50 ms\n", refusal, recorder.times[refusal]);
    PrintRatio(recorder, kLoadPhotoRle8, kLoadPhoto24, "loading RLE8 / 24-bit", 2.5);
    const double rle8 = recorder.times[kPhotoRle8], rows24 = recorder.times[kPhoto24];
    if (rle8 > 0 && rows24 > 0)
        std::printf("decoding alone, RLE8 / 24-bit = %.2f (%.2f ms / %.2f ms): 24-bit rows are copied as they are\n",
                    rle8 / rows24, rle8, rows24);
    PrintRatio(recorder, kPhotoPng, kPngAlone, "embedded PNG / libspng alone", 1.2);
    PrintKinds(recorder);
    benchmark::Shutdown();
    return 0;
}
