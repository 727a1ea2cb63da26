// The program binarize run as a user runs it, on small pictures of each kind
// it reads: every output decoded by a reader of its own (libspng, libtiff,
// BMP and PBM read by hand: result_decode.h) and compared pixel for pixel with
// BinarizeBitmap at the same threshold; a damaged file among good ones; an
// input named as its own output; GNU parallel; -j 1 against -j 8; SIGTERM and
// SIGINT during a batch; no display; usage errors; messages in Chinese; the
// progress line on a terminal only.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bmp_writer.h"
#include "core/filebytes.h"
#include "encoders.h"
#include "formats/picture.h"
#include "imaging/binarize.h"
#include "imaging/despeckle.h"
#include "imaging/localthreshold.h"
#include "imaging/otsu.h"
#include "imaging/pageauto.h"
#include "result_decode.h"

namespace {

namespace fs = std::filesystem;
using bmptest::Bytes;

// Outside the 0 to 254 the program accepts, so it cannot be mistaken for a threshold a row asks
// for.
constexpr int kOtsu = -1; // the threshold Otsu's method finds for the input

// A file that is absent or cannot be opened gives no bytes and no failure. Callers for whom that
// matters must check for emptiness themselves.
Bytes Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are in the file before a program started next reads it.
void Store(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The output file read back by a reader of its own.
TBitmap ReadOutput(const fs::path& path, const std::string& kind)
{
    const Bytes file = Contents(path);
    // Keeps an absent or cut-off output away from the decoders. The empty bitmap returned then
    // fails the comparison of sizes, and the test goes on to its next row.
    if (file.size() < 8) {
        ADD_FAILURE() << path << " holds " << file.size() << " bytes";
        return {};
    }
    // The kind must be a name ResultFormatNamed knows, as its answer is used unchecked; the tests
    // pass png, bmp, tiff and pbm.
    return decode::File(*ResultFormatNamed(kind), file);
}

// What the window shows for the picture at threshold (kOtsu: the one Ctrl+T finds).
TBitmap Expected(const fs::path& input, int threshold)
{
    // The input is read by the project's ReadPicture and the outputs by the separate decoders, so
    // a mistake in writing a format cannot be hidden by the same mistake in reading it.
    FileBytes file(input.string());
    const TBitmap picture = ReadPicture(file, input.string(), {});
    if (threshold == kOtsu)
        threshold = OtsuThreshold(picture, 127);
    return *BinarizeBitmap(picture, threshold);
}

// Gives a result rather than failing by itself, so that the caller's EXPECT_TRUE prints the first
// difference under the caller's trace.
testing::AssertionResult SamePixels(const TBitmap& got, const TBitmap& expected)
{
    // Sizes come first, because the loops below walk both bitmaps by the dimensions of got.
    if (got.GetWidth() != expected.GetWidth() || got.GetHeight() != expected.GetHeight())
        return testing::AssertionFailure() << got.GetWidth() << " x " << got.GetHeight() << " pixels, not "
                                           << expected.GetWidth() << " x " << expected.GetHeight();
    // One byte of each pixel's three is compared, enough to tell black from white in a binarized
    // page.
    for (int y = 0; y < got.GetHeight(); ++y)
        for (int x = 0; x < got.GetWidth(); ++x)
            if (got.GetScanline(y)[3 * x] != expected.GetScanline(y)[3 * x])
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    return testing::AssertionSuccess();
}

// Rows of a picture with every luminance in it, top row first, as RGB.
Bytes Colours(int width, int height, unsigned seed)
{
    // Each value is a sum cut to its low eight bits. At the top left with seed 1 the three
    // channels are 31, 71 and 111; another seed shifts the whole picture, so pages made with
    // different seeds can be told apart.
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(static_cast<std::uint8_t>((x * 7 + y * 5 + c * 40 + seed * 31 + (x * y) % 17) & 0xFF));
    return rgb;
}

// Turns rows given top first as RGB into what a 24-bit BMP holds: bottom row first, blue before
// green before red, each row padded to a multiple of four bytes.
Bytes Bmp24(int width, int height, const Bytes& rgb)
{
    bmptest::BmpFields fields;
    fields.width = width;
    fields.height = height;
    // At width 61 a row has 183 bytes; adding 3 and clearing the two low bits gives 184, so one
    // zero byte follows the pixels.
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        // Index 2 - c swaps red and blue: byte 0 of the pixel takes channel 2, byte 2 takes
        // channel 0.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = rgb[(static_cast<std::size_t>(y) * width + x) * 3 + (2 - c)];
        fields.pixels.insert(fields.pixels.end(), row.begin(), row.end());
    }
    return bmptest::WriteBmp(fields);
}

// What one command left behind. A status of -1 means that it did not exit by itself, which no
// expected status in the tests equals.
struct Ran {
    int status = -1;
    std::string errors; // standard error
};

// Each test gets a scratch folder of its own with one BMP, one PNG and one JPEG file, and runs the
// built program there through Shell or Run.
class CliRun : public testing::Test {
protected:
    void SetUp() override
    {
        // The process number and the test's name together keep tests apart, whether they run in
        // one process or in several at once.
        folder_ = fs::path(testing::TempDir()) / ("cli_run_" + std::to_string(getpid()) + "_" +
                                                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that died before its TearDown may have left under the same name.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // None of the widths 61, 37 and 45 is a multiple of 8, so a format that packs eight pixels
        // to a byte has to end its rows partway through one.
        const Bytes rgb = Colours(61, 23, 1);
        Store(folder_ / "page.bmp", Bmp24(61, 23, rgb));
        Store(folder_ / "photo.png", bmptest::EncodeRgbPng(37, 40, Colours(37, 40, 2)));
        Store(folder_ / "scan.jpg", bmptest::EncodeJpeg(Colours(45, 19, 3), 45, 19, TJPF_RGB, TJSAMP_444));
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs command in the scratch folder through the shell, in English unless
    // it sets a language; its standard error is taken.
    Ran Shell(const std::string& command, const std::string& environment = "LC_ALL=C LANGUAGE=") const
    {
        // The braces make the redirection cover the whole command, even several joined by ';' or
        // '&', and export lets the language reach all of them, where a prefix would reach just the
        // first.
        const std::string line = "cd '" + folder_.string() + "' && export " + environment + " && { " + command +
                                 "; } 2>" + (folder_ / "errors.txt").string();
        // The value is a wait status, not an exit code, and has to be taken apart before it can be
        // compared.
        const int status = std::system(line.c_str());
        Ran ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
        const Bytes errors = Contents(folder_ / "errors.txt");
        ran.errors.assign(errors.begin(), errors.end());
        // Removed so that the folder holds only inputs and what the program itself wrote.
        fs::remove(folder_ / "errors.txt");
        return ran;
    }

    // The program with arguments, as Shell runs a command.
    Ran Run(const std::string& arguments, const std::string& environment = "LC_ALL=C LANGUAGE=") const
    {
        // The arguments are pasted into a shell line, so a test may put redirections, pipes and
        // further commands in them. Shell changes folder first, so the program's path must still
        // hold from there.
        return Shell(std::string(BINARIZE_PROGRAM) + " " + arguments, environment);
    }

    std::string Text(const char* name) const
    {
        const Bytes bytes = Contents(folder_ / name);
        return std::string(bytes.begin(), bytes.end());
    }

    fs::path folder_;
};

// A row of the table. The arguments are a piece of shell text, and kind is stated apart from the
// output's name because the name need not tell the format.
struct Case {
    std::string arguments;
    std::string input;
    std::string output; // in the scratch folder
    std::string kind;   // png, bmp, tiff, pbm
    int threshold;
};

// The rows run in order in one folder and one leans on another: out.tif, written by the second, is
// the input of the third. The command with two inputs stands twice, once for each of its outputs.
TEST_F(CliRun, EachOutputIsTheWindowsResult)
{
    const std::vector<Case> table = {
        {"-t 100 -o out.png page.bmp", "page.bmp", "out.png", "png", 100},
        {"-t 0 -o out.tif photo.png", "photo.png", "out.tif", "tiff", 0},
        {"-t 100 -o back.png out.tif", "out.tif", "back.png", "png", 100}, // a TIFF file in, as the window reads it
        {"-t 254 -o OUT.TIFF scan.jpg", "scan.jpg", "OUT.TIFF", "tiff", 254},
        {"-m global -t 128 -f pbm -o o/ scan.jpg", "scan.jpg", "o/scan.pbm", "pbm", 128},
        {"-o o2/ -f bmp photo.png page.bmp", "page.bmp", "o2/page.bmp", "bmp", kOtsu},
        {"-o o2/ -f bmp photo.png page.bmp", "photo.png", "o2/photo.bmp", "bmp", kOtsu},
        {"-o x.pbm page.bmp", "page.bmp", "x.pbm", "pbm", kOtsu},
        {"-f tiff scan.jpg", "scan.jpg", "scan.tif", "tiff", kOtsu},
        {"-t 90 -f tiff - < page.bmp > stdout.tif", "page.bmp", "stdout.tif", "tiff", 90},
        {"-t 200 - < photo.png > stdout.png", "photo.png", "stdout.png", "png", 200},
        {"-f pbm -o - scan.jpg > stdout.pbm", "scan.jpg", "stdout.pbm", "pbm", kOtsu},
        {"-t 60 -o in/ - < scan.jpg", "scan.jpg", "in/stdin.png", "png", 60},
        {"-t 70 -o fifo.png pipe.bmp & timeout 20 sh -c 'cat page.bmp >pipe.bmp'; wait $!", "page.bmp", "fifo.png", "png", 70},
    };
    // In the row that reads it, the program runs in the background while cat fills the pipe. The
    // timeout ends a writer whose pipe nobody opens, and 'wait $!' makes the program's status that
    // of the whole command. The expected picture is read from page.bmp, since a pipe can be read
    // only once.
    ASSERT_EQ(mkfifo((folder_ / "pipe.bmp").c_str(), 0600), 0); // a named pipe, as the shell's <(...) gives
    for (const Case& row : table) {
        SCOPED_TRACE(row.arguments + ", " + row.output);
        const Ran ran = Run(row.arguments);
        EXPECT_EQ(ran.status, 0) << ran.errors;
        // A successful run must be silent: standard error is a file here, so no progress line may
        // appear either.
        EXPECT_EQ(ran.errors, "");
        EXPECT_TRUE(SamePixels(ReadOutput(folder_ / row.output, row.kind), Expected(folder_ / row.input, row.threshold)));
    }
}

// What the imaging layer makes of a picture, despeckled where asked.
using Method = std::function<std::unique_ptr<TBitmap>(const TBitmap&)>;

// Gives a function that thresholds a picture and then despeckles the result in place. It captures
// by value, because the settings are parameters and are gone when the returned function is called.
Method Local(LocalThreshold settings, int despeckle = 0)
{
    return [=](const TBitmap& picture) {
        std::unique_ptr<TBitmap> result = BinarizeLocal(picture, settings);
        Despeckle(*result, despeckle);
        return result;
    };
}

// Pairs a command line with the direct call into the imaging layer that must give the same pixels,
// and with the text the report must hold.
struct MethodCase {
    std::string arguments;
    Method method;
    std::string reported; // the report's fields from "method" to "despeckle"
};

// The rows also fix the defaults and roundings the report must show: -w 8 is used and reported as
// 9, the next odd window, and a weight of 340 thousandths is written 0.34. Parameters a method
// does not take are absent from its line.
TEST_F(CliRun, EachMethodIsTheImagingLayersWithItsParametersReported)
{
    using enum LocalMethod;
    const std::vector<MethodCase> table = {
        {"-m sauvola", Local({Sauvola, 31, 340, 15}),
         R"("method":"sauvola","threshold":null,"window":31,"k":0.34,"despeckle":0)"},
        {"-m sauvola -w 8 -k 0.2", Local({Sauvola, 9, 200, 15}),
         R"("method":"sauvola","threshold":null,"window":9,"k":0.2,"despeckle":0)"},
        {"-m wolf -w 5", Local({Wolf, 5, 500, 15}), R"("method":"wolf","threshold":null,"window":5,"k":0.5,"despeckle":0)"},
        {"-m bradley", Local({Bradley, 7, 340, 15}),
         R"("method":"bradley","threshold":null,"window":7,"percent":15,"despeckle":0)"},
        {"-m bradley -p 30 -w 3 --despeckle 4", Local({Bradley, 3, 340, 30}, 4),
         R"("method":"bradley","threshold":null,"window":3,"percent":30,"despeckle":4)"},
        {"-m auto", [](const TBitmap& picture) { return BinarizePage(picture); },
         R"("method":"auto","threshold":null,"despeckle":0)"},
        {"-t 100 --despeckle 6",
         [](const TBitmap& picture) {
             // Thresholding comes first and despeckling works on its black and white result, the
             // same order as in Local.
             std::unique_ptr<TBitmap> result = BinarizeBitmap(picture, 100);
             Despeckle(*result, 6);
             return result;
         },
         R"("method":"global","threshold":100,"despeckle":6)"},
    };
    // Read once for all rows: each method takes the picture as const and returns a new bitmap.
    FileBytes file((folder_ / "page.bmp").string());
    const TBitmap picture = ReadPicture(file, "page.bmp", {});
    for (const MethodCase& row : table) {
        SCOPED_TRACE(row.arguments);
        const Ran ran = Run(row.arguments + " -o out.tif --report report.json page.bmp");
        EXPECT_EQ(ran.status, 0) << ran.errors;
        EXPECT_TRUE(SamePixels(ReadOutput(folder_ / "out.tif", "tiff"), *row.method(picture)));
        // The text searched for stops at the name of the milliseconds field, whose value changes
        // from run to run.
        EXPECT_NE(Text("report.json").find(R"("width":61,"height":23,)" + row.reported + R"(,"milliseconds":)"),
                  std::string::npos)
            << Text("report.json");
    }
}

// 300 dpi across and 150 down in the input's header: each format that holds
// a resolution keeps it, whatever the method.
TEST_F(CliRun, TheInputsResolutionIsKept)
{
    // In a BMP file the pixels per metre across stand at byte 38 and those down at byte 42. 300
    // dpi is 300 / 0.0254 = 11811 and 150 dpi is 5905.5, rounded to 5906. Two different values
    // also show an exchange of the axes.
    Bytes bmp = Contents(folder_ / "page.bmp");
    bmptest::Put32(bmp, 38, 11811);
    bmptest::Put32(bmp, 42, 5906);
    Store(folder_ / "dense.bmp", bmp);
    // The empty string stands for the default method, Otsu's.
    for (const char* method : {"-t 100", "", "-m sauvola", "-m wolf", "-m bradley", "-m auto --despeckle 3"}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(Run(std::string(method) + " -f png -o o.png dense.bmp").status, 0);
        ASSERT_EQ(Run(std::string(method) + " -f bmp -o o.bmp dense.bmp").status, 0);
        ASSERT_EQ(Run(std::string(method) + " -f tiff -o o.tif dense.bmp").status, 0);
        EXPECT_EQ(decode::PngResolution(Contents(folder_ / "o.png")), (TResolution{11811, 5906}));
        EXPECT_EQ(decode::BmpResolution(Contents(folder_ / "o.bmp")), (TResolution{11811, 5906}));
        // TIFF counts by the inch here, so the metric values must come back as whole numbers:
        // 11811 x 0.0254 is 299.9994, taken as 300, and 5906 x 0.0254 is 150.01, taken as 150.
        EXPECT_EQ(decode::TiffResolution(Contents(folder_ / "o.tif")), (decode::TiffDensity{RESUNIT_INCH, 300, 150}));
    }
}

// The damaged file stands between two good ones, so the test shows both that the batch goes on
// after a failure and that the report keeps the order of the inputs.
TEST_F(CliRun, ADamagedFileFailsAloneWithOneLine)
{
    // The two letters mark the file as a BMP, but it ends inside its header, so it is reported as
    // damaged rather than as some other kind of file.
    Store(folder_ / "broken.bmp", {'B', 'M', 0, 0});
    const Ran ran = Run("-o out/ page.bmp broken.bmp photo.png --report report.json");
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(ran.errors.starts_with("binarize: broken.bmp: the file is damaged: ")) << ran.errors;
    EXPECT_EQ(std::count(ran.errors.begin(), ran.errors.end(), '\n'), 1) << ran.errors;
    EXPECT_TRUE(SamePixels(ReadOutput(folder_ / "out/page.png", "png"), Expected(folder_ / "page.bmp", kOtsu)));
    EXPECT_TRUE(SamePixels(ReadOutput(folder_ / "out/photo.png", "png"), Expected(folder_ / "photo.png", kOtsu)));
    // A failed input must not leave even an empty file under its output's name.
    EXPECT_FALSE(fs::exists(folder_ / "out/broken.png"));
    std::ifstream report(folder_ / "report.json");
    std::vector<std::string> lines;
    for (std::string line; std::getline(report, line);)
        lines.push_back(line);
    // Stops the test if lines are missing, as the checks below index all three.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("{\"input\":\"page.bmp\",\"output\":\"out/page.png\",\"width\":61,\"height\":23,"
                                     "\"method\":\"otsu\",\"threshold\":"))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("{\"input\":\"broken.bmp\"")) << lines[1];
    EXPECT_NE(lines[1].find(",\"error\":\"broken.bmp: the file is damaged: "), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("\"error\":null}")) << lines[2];
}

// On Linux, writes to /dev/full fail with the error of a full disk. The page itself was written
// well, yet the run must end with 1, so that a script does not rely on an incomplete report.
TEST_F(CliRun, AReportCutShortFailsTheRun)
{
    const Ran ran = Run("-o out/ page.bmp --report /dev/full");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.errors, "binarize: /dev/full: the file cannot be written: No space left on device\n");
    EXPECT_TRUE(SamePixels(ReadOutput(folder_ / "out/page.png", "png"), Expected(folder_ / "page.bmp", kOtsu)));
}

TEST_F(CliRun, AnInputIsNeverWrittenOver)
{
    const Bytes before = Contents(folder_ / "photo.png");
    // Four ways to the same file: the name made beside the input, the name given outright, and the
    // folder given with and without a slash. The default format is PNG, so each leads back to
    // photo.png.
    for (const char* arguments : {"photo.png", "-o photo.png photo.png", "-o ./ photo.png", "-o . photo.png"}) {
        SCOPED_TRACE(arguments);
        const Ran ran = Run(arguments);
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.errors.find("is an input file, which is never written over\n"), std::string::npos) << ran.errors;
        EXPECT_EQ(std::count(ran.errors.begin(), ran.errors.end(), '\n'), 1) << ran.errors;
        // The bytes are compared, not merely the file's presence, since a rewritten picture would
        // still be there.
        EXPECT_EQ(Contents(folder_ / "photo.png"), before);
    }
    // The others go on.
    EXPECT_EQ(Run("-f png page.bmp photo.png").status, 1);
    // The refusal of photo.png made the status 1, but page.bmp in the same command is still
    // converted.
    EXPECT_TRUE(SamePixels(ReadOutput(folder_ / "page.png", "png"), Expected(folder_ / "page.bmp", kOtsu)));
}

// With -j 1 each page is shared out between the kernels' threads, with -j 8
// each is a job's alone: the bytes must not tell. The last page is big enough
// to take several threads.
TEST_F(CliRun, OutputsAreTheSameBytesWhateverTheJobs)
{
    constexpr int kPages = 13;
    std::string inputs;
    for (int i = 0; i < kPages; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        // The first twelve pages grow from 100 x 80 to 243 x 91 pixels, and the thirteenth is 1400
        // x 900.
        const int width = i + 1 < kPages ? 100 + i * 13 : 1400, height = i + 1 < kPages ? 80 + i : 900;
        Store(folder_ / name, Bmp24(width, height, Colours(width, height, i)));
        inputs += " " + name;
    }
    // The option's word and the file's suffix are kept apart because they differ for TIFF: -f tiff
    // writes names ending in tif.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"-f png", "png"},          {"-f tiff", "tif"},         {"-f bmp", "bmp"},          {"-f pbm", "pbm"},
        {"-m sauvola -f pbm", "pbm"}, {"-m wolf -f pbm", "pbm"}, {"-m bradley -f pbm", "pbm"},
        {"-m auto --despeckle 5 -f pbm", "pbm"},
    };
    for (const auto& [arguments, suffix] : table) {
        SCOPED_TRACE(arguments);
        // The list of inputs begins with a space, which separates it from the folder's name.
        ASSERT_EQ(Run("-j 1 " + arguments + " -o one/" + inputs).status, 0);
        ASSERT_EQ(Run("-j 8 " + arguments + " -o eight/" + inputs).status, 0);
        for (int i = 0; i < kPages; ++i) {
            const std::string name = std::string("p").append(std::to_string(i)).append(".").append(suffix);
            EXPECT_EQ(Contents(folder_ / "one" / name), Contents(folder_ / "eight" / name)) << name;
            // Contents gives no bytes for an absent file, so two missing outputs would count as
            // equal without this check.
            EXPECT_FALSE(Contents(folder_ / "one" / name).empty()) << name;
        }
        // Several rows write the same pbm names; without the removal a row could pass on the files
        // of the row before.
        fs::remove_all(folder_ / "one");
        fs::remove_all(folder_ / "eight");
    }
}

// Compares one process per file, started by parallel, with a single process given all the files:
// the outputs must be the same bytes.
TEST_F(CliRun, UnderGnuParallel)
{
    if (std::system("parallel --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    // A correct PNG signature with two bytes after it: recognised as a PNG file, then found cut
    // short.
    Store(folder_ / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2});
    const Ran ran = Run("-t 1 -o direct/ page.bmp photo.png scan.jpg");
    ASSERT_EQ(ran.status, 0) << ran.errors;
    // The option --will-cite silences parallel's own notice, which would otherwise go to standard
    // error and upset the count of lines. Each name after ':::' becomes a run of its own.
    const std::string command = "parallel --will-cite " + std::string(BINARIZE_PROGRAM) +
                                " -q -t 1 -o shards/ ::: page.bmp broken.png photo.png scan.jpg";
    const Ran shards = Shell(command); // parallel's status: the jobs that failed
    // One of the four runs fails, so the status is 1.
    EXPECT_EQ(shards.status, 1) << shards.errors;
    EXPECT_EQ(std::count(shards.errors.begin(), shards.errors.end(), '\n'), 1) << shards.errors;
    EXPECT_NE(shards.errors.find("binarize: broken.png: "), std::string::npos) << shards.errors;
    for (const char* name : {"page.png", "photo.png", "scan.png"})
        EXPECT_EQ(Contents(folder_ / "shards" / name), Contents(folder_ / "direct" / name)) << name;
}

// Starts the program in folder with arguments, and gives its process.
pid_t StartInFolder(const fs::path& folder, const std::vector<std::string>& arguments)
{
    // No shell stands between, so the number returned is the program's own: a signal sent to it
    // reaches the program, and the memory measured is the program's. The caller has to wait for
    // it.
    const pid_t child = fork();
    if (child == 0) {
        // The child leaves by _exit so that it does not run the test program's exit handlers or
        // flush its copied buffers a second time. 127 is the shell's status for a command that
        // could not be run.
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(BINARIZE_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(BINARIZE_PROGRAM, argv.data());
        _exit(127);
    }
    return child;
}

// Ends the program with signal once its first output is there, and says its status.
int EndOnceWriting(const fs::path& folder, const std::vector<std::string>& arguments, int signal)
{
    const pid_t child = StartInFolder(folder, arguments);
    // A limit, so that a program that never writes is signalled all the same and the test fails
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the first input's finished output, so that the signal arrives when the batch is at
    // work and not while the program is starting.
    while (!fs::exists(folder / "out/p0.tif") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Even if the program has ended by now its number is still held for it, as it is not waited
    // for until below.
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // An exit gives its code and a death by signal gives the negative number, so exiting with 143
    // is kept apart from being killed by SIGTERM, which gives -15.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The batch is long enough to be caught in the middle: sixty names for one picture of 1500 x 1000
// pixels, two jobs at a time.
TEST_F(CliRun, ASignalEndsTheBatchLeavingNoTemporaryFile)
{
    Store(folder_ / "big.bmp", Bmp24(1500, 1000, Colours(1500, 1000, 9)));
    std::vector<std::string> arguments{"-q", "-j", "2", "-f", "tiff", "-o", "out/"};
    for (int i = 0; i < 60; ++i) {
        const std::string name = std::string("p").append(std::to_string(i)).append(".bmp");
        // The links save writing sixty copies. Their target is relative, so it is looked up in the
        // folder that holds the links.
        fs::create_symlink("big.bmp", folder_ / name);
        arguments.push_back(name);
    }
    // The statuses follow the shell's custom of 128 plus the signal's number: 15 for SIGTERM gives
    // 143 and 2 for SIGINT gives 130. The program has to exit with them itself, as EndOnceWriting
    // shows a plain kill as negative.
    for (const auto& [signal, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        SCOPED_TRACE(signal);
        fs::remove_all(folder_ / "out");
        fs::create_directory(folder_ / "out");
        // An older result under the last output's name. The batch is stopped before its turn, so
        // it must still hold these three bytes afterwards.
        Store(folder_ / "out/p59.tif", {'o', 'l', 'd'});
        EXPECT_EQ(EndOnceWriting(folder_, arguments, signal), status);
        EXPECT_EQ(Contents(folder_ / "out/p59.tif"), (Bytes{'o', 'l', 'd'}));
        int finished = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / "out")) {
            const std::string name = entry.path().filename().string();
            // A name starting with a dot is taken as a temporary file that should have been
            // removed.
            EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
            if (name != "p59.tif" && !name.starts_with(".")) {
                // An output under its final name must be complete, even when the signal came while
                // others were being written.
                EXPECT_TRUE(SamePixels(ReadOutput(entry.path(), "tiff"), Expected(folder_ / "big.bmp", kOtsu))) << name;
                ++finished;
            }
        }
        EXPECT_GE(finished, 1);
        // Fifty-nine finished outputs beside the old one would mean that the signal had stopped
        // nothing.
        EXPECT_LT(finished, 59);
    }
}

// The peak memory of a run, in kB, as the system counts it.
long PeakKilobytes(const fs::path& folder, const std::vector<std::string>& arguments)
{
    const pid_t child = StartInFolder(folder, arguments);
    int status = 0;
    rusage usage{};
    // wait4 reports this child alone. A total over all children would carry the largest peak of
    // earlier runs into the next measurement.
    wait4(child, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return usage.ru_maxrss;
}

// One job at a time over pages of many sizes takes about what the largest
// takes alone: what one page has freed is given back, not kept for the next.
TEST_F(CliRun, ABatchTakesThePeakOfItsLargestPage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory by design";
#endif
    std::vector<std::string> arguments{"-q", "-j", "1", "-f", "tiff", "-o", "out/"};
    for (int i = 0; i < 16; ++i) {
        // The sizes fall from 1700 x 1300 to 1145 x 955 pixels, so p0 is the largest and no two
        // pages ask for blocks of the same size.
        const int width = 1700 - 37 * i, height = 1300 - 23 * i;
        const std::string name = std::string("p").append(std::to_string(i)).append(".png");
        Store(folder_ / name, bmptest::EncodeRgbPng(width, height, Colours(width, height, i)));
        arguments.push_back(name);
    }
    const long all = PeakKilobytes(folder_, arguments);
    const long largest = PeakKilobytes(folder_, {"-q", "-f", "tiff", "-o", "one/", "p0.png"});
    // Half as much again is allowed for the differences between runs; memory piling up over
    // sixteen pages would go well past it.
    EXPECT_LT(all, largest * 3 / 2) << all << " kB for 16 pages, " << largest << " kB for the largest alone";
}

TEST_F(CliRun, RunsWithNoDisplay)
{
    // Removes the variables by which a program finds an X or Wayland display and the session bus,
    // so a start that depends on any of them fails here.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS " +
                                  std::string(BINARIZE_PROGRAM);
    const Ran help = Shell(noDisplay + " --help >help.txt");
    EXPECT_EQ(help.status, 0) << help.errors;
    EXPECT_TRUE(Text("help.txt").starts_with("Usage: binarize [OPTION]... FILE...\n")) << Text("help.txt");
    const Ran ran = Shell(noDisplay + " -o o.tif page.bmp");
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_TRUE(SamePixels(ReadOutput(folder_ / "o.tif", "tiff"), Expected(folder_ / "page.bmp", kOtsu)));
}

// A wrong command line ends with 2, which a script can tell from the 1 of a file that failed. The
// two line ends counted are those of the message and the hint.
TEST_F(CliRun, UsageErrorsGiveOneLineAndTheHint)
{
    for (const char* arguments : {"", "-t 300 page.bmp", "--method sauvola2 page.bmp", "-o a.png page.bmp photo.png",
                                  "-j", "--bogus page.bmp"}) {
        SCOPED_TRACE(arguments);
        const Ran ran = Run(arguments);
        EXPECT_EQ(ran.status, 2);
        EXPECT_TRUE(ran.errors.starts_with("binarize: ")) << ran.errors;
        EXPECT_TRUE(ran.errors.ends_with("\nTry 'binarize --help' for more information.\n")) << ran.errors;
        EXPECT_EQ(std::count(ran.errors.begin(), ran.errors.end(), '\n'), 2) << ran.errors;
    }
}

// LANGUAGE is emptied because gettext prefers it to LC_ALL when choosing a translation. The locale
// zh_TW.UTF-8 must be installed: the system's own reason for the failure is expected in Chinese as
// well.
TEST_F(CliRun, MessagesInTheUsersLanguage)
{
    const Ran ran = Run("-o out/ missing.bmp", "LANGUAGE= LC_ALL=zh_TW.UTF-8");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.errors, "binarize: missing.bmp: 無法開啟檔案：沒有此一檔案或目錄\n");
    const Ran usage = Run("-t x page.bmp", "LANGUAGE= LC_ALL=zh_TW.UTF-8");
    EXPECT_EQ(usage.errors, "binarize: -t 須為 0 到 254 的數字，不能是「x」\n執行「binarize --help」可看更多說明。\n");
}

// script(1) gives the program a terminal: the line is drawn there, and
// redrawn as files are done, unless -q; without a terminal nothing is.
TEST_F(CliRun, ProgressOnATerminalOnly)
{
    if (std::system("script --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script(1) is not installed";
    const std::string program = BINARIZE_PROGRAM;
    // With -e script returns the program's status, and its record goes to /dev/null while what the
    // terminal shows is taken in shown.txt. One job at a time lets the counts of 1 and 2 files
    // appear in turn.
    EXPECT_EQ(Shell("script -qec '" + program + " -j 1 -o a/ page.bmp photo.png' /dev/null >shown.txt").status, 0);
    // The line is redrawn in place: a carriage return goes back to its start and the escape
    // sequence clears it to the end.
    EXPECT_NE(Text("shown.txt").find("\r\033[K1 of 2 files, "), std::string::npos) << Text("shown.txt");
    EXPECT_NE(Text("shown.txt").find("\r\033[K2 of 2 files, "), std::string::npos) << Text("shown.txt");
    EXPECT_EQ(Shell("script -qec '" + program + " -q -o b/ page.bmp photo.png' /dev/null >quiet.txt").status, 0);
    EXPECT_EQ(Text("quiet.txt"), "");
    // Here standard error is a file and -q is not given, so the silence comes from the missing
    // terminal alone.
    EXPECT_EQ(Run("-o c/ page.bmp photo.png").errors, "");
}

} // namespace
