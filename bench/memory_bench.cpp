// The process's resident memory (VmRSS) as a user goes from a small picture
// to a big one and back, driven as the main window drives its two panes:
// each threshold step binarizes the left pane's bitmap, gives the right pane
// a copy of the result and releases the result. Prints one line a stage:
//   1. fresh, a 1 x 1 picture loaded and binarized once;
//   2. a 6000 x 4000 picture loaded and 50 threshold steps;
//   3. the 1 x 1 picture loaded again (the right pane still shows the big result);
//   4. one more threshold step, which replaces that result.
// Stage 4 should come within 20 MB of stage 1. Run: build/bench/memory_bench
// [width height] for another big picture.
//
// With --first-steps prepared|unprepared [width height]: the times of the
// first six threshold steps after the big picture is loaded, with the
// blocks of its first results made ready after the load (as the program
// does), or given back at once (as without). One process a run, as only the
// first steps of a process show it (scripts: run it a few times, take medians).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/bmp/bmp.h"
#include "core/pixelmemory.h"
#include "core/picture.h"
#include "imaging/binarize.h"

namespace {

void Put(std::vector<char>& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Writes an uncompressed 24-bit BMP file of a colour gradient a row at a
// time, so that writing it takes no memory of the size of the picture.
std::string WriteBmpFile(const std::string& name, int width, int height)
{
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    const std::size_t size = 54 + stride * static_cast<std::size_t>(height);
    std::vector<char> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    Put(header, 2, static_cast<std::uint32_t>(size), 4);
    Put(header, 10, 54, 4);
    Put(header, 14, 40, 4);
    Put(header, 18, static_cast<std::uint32_t>(width), 4);
    Put(header, 22, static_cast<std::uint32_t>(height), 4);
    Put(header, 26, 1, 2);
    Put(header, 28, 24, 2);
    const auto path =
        std::filesystem::temp_directory_path() / ("memory_bench_" + std::to_string(::getpid()) + name + ".bmp");
    std::ofstream file(path, std::ios::binary);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> row(stride, 0);
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(width); ++i)
            row[i] = static_cast<char>(i + static_cast<std::size_t>(y));
        file.write(row.data(), static_cast<std::streamsize>(stride));
    }
    if (!file)
        std::fprintf(stderr, "memory_bench: cannot write %s\n", path.c_str());
    return path.string();
}

// The VmRSS line of /proc/self/status, in kB.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void Report(const char* stage, long kib)
{
    std::printf("%-58s %8.1f MB\n", stage, static_cast<double>(kib) / 1024);
}

// The two panes and the threshold scroll bar's handler.
struct Window {
    TPicture left{ReadBmp};
    TPicture right{ReadBmp};
    int threshold = 0;

    void Step()
    {
        threshold = threshold % 248 + 1;
        std::unique_ptr<TBitmap> result = BinarizeBitmap(left.GetBitmap(), threshold);
        right.Assign(*result);
        result.reset();
    }
};

// The first six steps after a load, in milliseconds on one line.
void FirstSteps(bool prepared, int width, int height)
{
    const std::string big = WriteBmpFile("_big", width, height);
    Window window;
    window.left.LoadFromFile(big.c_str());
    WaitForPreparedPixels(); // a user takes longer to reach for the scroll bar
    if (!prepared)
        AllocatePixels(1); // another size: the kept blocks go back
    std::printf("%s", prepared ? "prepared  " : "unprepared");
    for (int i = 0; i < 6; ++i) {
        const auto start = std::chrono::steady_clock::now();
        window.Step();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::printf(" %7.2f", took.count());
    }
    std::printf("\n");
    std::filesystem::remove(big);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--first-steps") == 0) {
        FirstSteps(std::strcmp(argv[2], "prepared") == 0, argc == 5 ? std::atoi(argv[3]) : 6000,
                   argc == 5 ? std::atoi(argv[4]) : 4000);
        return 0;
    }
    const int width = argc == 3 ? std::atoi(argv[1]) : 6000;
    const int height = argc == 3 ? std::atoi(argv[2]) : 4000;
    const std::string small = WriteBmpFile("_small", 1, 1);
    const std::string big = WriteBmpFile("_big", width, height);

    Window window;
    window.left.LoadFromFile(small.c_str());
    window.Step();
    const long fresh = ResidentKiB();
    Report("1. fresh, 1 x 1 picture loaded and binarized", fresh);

    window.left.LoadFromFile(big.c_str());
    for (int i = 0; i < 50; ++i)
        window.Step();
    const std::string bigStage = "2. " + std::to_string(width) + " x " + std::to_string(height) +
                                 " loaded, 50 threshold steps";
    Report(bigStage.c_str(), ResidentKiB());

    window.left.LoadFromFile(small.c_str());
    Report("3. 1 x 1 loaded again, big result still on the right", ResidentKiB());
    window.Step();
    const long back = ResidentKiB();
    Report("4. one threshold step on the 1 x 1 picture", back);
    std::printf("stage 4 - stage 1: %.1f MB (target at most 20)\n", static_cast<double>(back - fresh) / 1024);

    std::filesystem::remove(small);
    std::filesystem::remove(big);
}
