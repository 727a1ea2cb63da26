// Jobs of a batch at once in one process: ConvertFile called from several
// threads with pictures big enough for the kernels' threads, so that their
// calls meet in the pool (which serves one round at a time), and RunBatch
// with jobs that each binarize alone. Each output must be the one a lone run
// gives; ThreadSanitizer runs this too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bmp_writer.h"
#include "cli/batch.h"
#include "cli/convert.h"

namespace {

namespace fs = std::filesystem;
using bmptest::Bytes;

Bytes Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A 24-bit BMP file of width x height whose rows vary with seed.
void StorePage(const fs::path& path, int width, int height, int seed)
{
    bmptest::BmpFields fields;
    fields.width = width;
    fields.height = height;
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    fields.pixels.resize(stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(width); ++i)
            fields.pixels[y * stride + i] = static_cast<std::uint8_t>((i * 3 + y * 7 + seed * 41 + (i * y) % 23) & 0xFF);
    const Bytes file = bmptest::WriteBmp(fields);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

class CliBatch : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(testing::TempDir()) / ("cli_batch_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "alone");
        fs::create_directories(folder_ / "together");
        for (int i = 0; i < kPages; ++i)
            StorePage(Page(i), 1300 + 17 * i, 900 + i, i);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Page(int i) const { return folder_ / ("page" + std::to_string(i) + ".bmp"); }
    fs::path Output(const char* where, int i) const { return folder_ / where / ("page" + std::to_string(i) + ".tif"); }

    static Options Tiff()
    {
        Options options;
        options.format = ResultFormat::Tiff;
        return options;
    }

    static constexpr int kPages = 4;
    fs::path folder_;
    MemoryShare memory_{[] { return std::uint64_t{1} << 40; }};
};

TEST_F(CliBatch, JobsMeetingInThePoolGiveWhatALoneRunGives)
{
    const Options options = Tiff();
    for (int i = 0; i < kPages; ++i)
        ASSERT_FALSE(ConvertFile({Page(i).string(), Output("alone", i).string(), {}}, options, memory_).error);
    std::vector<std::thread> jobs;
    std::vector<Outcome> outcomes(kPages);
    for (int i = 0; i < kPages; ++i)
        jobs.emplace_back([&, i] {
            outcomes[i] = ConvertFile({Page(i).string(), Output("together", i).string(), {}}, options, memory_);
        });
    for (std::thread& job : jobs)
        job.join();
    for (int i = 0; i < kPages; ++i) {
        EXPECT_FALSE(outcomes[i].error) << *outcomes[i].error;
        EXPECT_EQ(Contents(Output("together", i)), Contents(Output("alone", i))) << i;
        EXPECT_GT(Contents(Output("alone", i)).size(), 100u);
    }
}

TEST_F(CliBatch, ABatchOfJobsGivesWhatALoneRunGives)
{
    Options options = Tiff();
    for (int i = 0; i < kPages; ++i) {
        ASSERT_FALSE(ConvertFile({Page(i).string(), Output("alone", i).string(), {}}, options, memory_).error);
        options.inputs.push_back(Page(i).string());
    }
    options.output = (folder_ / "together").string();
    options.outputIsFolder = true;
    options.jobs = kPages;
    options.quiet = true;
    EXPECT_EQ(RunBatch(options), 0);
    for (int i = 0; i < kPages; ++i)
        EXPECT_EQ(Contents(Output("together", i)), Contents(Output("alone", i))) << i;
}

} // namespace
