// binarize's command line read into its options, table by table: what each
// option and their combinations choose, the usage errors with their one line,
// the outputs' names and the jobs a batch refuses before it starts (an input
// as its own output, two inputs onto one output), and the report's lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/plan.h"
#include "cli/report.h"

namespace {

// Builds an argument array shaped like the one main gets: the program's name first, a null pointer
// last. The 6 handed over as third argument is the number of jobs the table below expects wherever
// no -j is given.
CommandLine Parse(std::vector<std::string> arguments)
{
    // The name goes in before any pointer is taken, as inserting moves the strings and would leave
    // earlier pointers dangling.
    arguments.insert(arguments.begin(), "binarize");
    std::vector<char*> argv;
    // By reference, so that each pointer is into the vector's own string and not into a copy that
    // ends with the loop step.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The closing null is not counted: argc is taken from arguments, which does not hold it.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(arguments.size()), argv.data(), 6);
}

// One row: the arguments after the program's name, and what the parsed run must hold. The
// threshold is 0 where the method is Otsu, and output is empty where the row names none.
struct Chosen {
    std::vector<std::string> arguments;
    Method method;
    int threshold;
    ResultFormat format;
    std::optional<std::string> output;
    bool folder;
    int jobs;
};

// The rows fix how options act on each other. A bare -t chooses the global method; the format
// comes from -f, else from the suffix of -o in either case, else it is PNG. So page.TIF gives
// TIFF, page.pbm with -f bmp gives BMP, and page with no suffix gives PNG.
TEST(CliOptions, ChooseMethodFormatOutputAndJobs)
{
    using enum ResultFormat;
    // In the last row '--' ends the options, so '-t' is a file's name there; read as an option it
    // would lack its value.
    const std::vector<Chosen> table = {
        {{"a.bmp"}, Method::Otsu, 0, Png, std::nullopt, false, 6},
        {{"-t", "120", "a.bmp"}, Method::Global, 120, Png, std::nullopt, false, 6},
        {{"--method=global", "--threshold=0", "a.bmp"}, Method::Global, 0, Png, std::nullopt, false, 6},
        {{"-m", "global", "-t", "254", "-j", "1", "a.bmp"}, Method::Global, 254, Png, std::nullopt, false, 1},
        {{"-o", "page.TIF", "a.bmp"}, Method::Otsu, 0, Tiff, "page.TIF", false, 6},
        {{"-o", "page.pbm", "-f", "bmp", "a.bmp"}, Method::Otsu, 0, Bmp, "page.pbm", false, 6},
        {{"-o", "out/", "a.bmp", "b.png"}, Method::Otsu, 0, Png, "out/", true, 6},
        {{"-f", "tiff", "-o", "out/", "a.bmp"}, Method::Otsu, 0, Tiff, "out/", true, 6},
        {{"-o", "page", "a.bmp"}, Method::Otsu, 0, Png, "page", false, 6},
        {{"-"}, Method::Otsu, 0, Png, "-", false, 6},
        {{"-f", "pbm", "-o", "-", "a.jpg"}, Method::Otsu, 0, Pbm, "-", false, 6},
        {{"-q", "--jobs", "3", "--", "-t"}, Method::Otsu, 0, Png, std::nullopt, false, 3},
    };
    for (const Chosen& row : table) {
        const CommandLine line = Parse(row.arguments);
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        // Must stop the test on failure, since the lines below read through run.
        ASSERT_TRUE(line.run);
        EXPECT_EQ(line.run->method.method, row.method);
        EXPECT_EQ(line.run->method.threshold, row.threshold);
        EXPECT_EQ(line.run->format, row.format);
        EXPECT_EQ(line.run->output, row.output);
        EXPECT_EQ(line.run->outputIsFolder, row.folder);
        EXPECT_EQ(line.run->jobs, row.jobs);
    }
}

// An option not given stays empty, to be told from one given as 0. The weight -k is kept in whole
// thousandths: 0.2 becomes 200, and 0.0625, which is 62.5 thousandths, is rounded to 63.
TEST(CliOptions, LocalMethodsTakeTheirParameters)
{
    const std::vector<std::pair<std::vector<std::string>, MethodChoice>> table = {
        {{"-m", "sauvola", "a.bmp"}, {Method::Sauvola, 0, std::nullopt, std::nullopt, std::nullopt, 0}},
        {{"-m", "sauvola", "-w", "15", "-k", "0.2", "a.bmp"}, {Method::Sauvola, 0, 15, 200, std::nullopt, 0}},
        {{"-m", "wolf", "-k", "0.0625", "--despeckle", "9", "a.bmp"}, {Method::Wolf, 0, std::nullopt, 63, std::nullopt, 9}},
        {{"-m", "bradley", "-p", "10", "-w", "51", "a.bmp"}, {Method::Bradley, 0, 51, std::nullopt, 10, 0}},
        {{"-m", "auto", "--despeckle=4", "a.bmp"}, {Method::Auto, 0, std::nullopt, std::nullopt, std::nullopt, 4}},
        {{"-t", "70", "--despeckle", "2", "a.bmp"}, {Method::Global, 70, std::nullopt, std::nullopt, std::nullopt, 2}},
    };
    for (const auto& [arguments, expected] : table) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        // The method is copied out while the parsed line, a temporary, still lives; a pointer into
        // it would dangle after this statement.
        const MethodChoice chosen = Parse(arguments).run->method;
        EXPECT_EQ(chosen.method, expected.method);
        EXPECT_EQ(chosen.threshold, expected.threshold);
        EXPECT_EQ(chosen.window, expected.window);
        EXPECT_EQ(chosen.kThousandths, expected.kThousandths);
        EXPECT_EQ(chosen.percent, expected.percent);
        EXPECT_EQ(chosen.despeckle, expected.despeckle);
    }
}

// The folder is recognised by looking at the disk. With two inputs, an -o not taken for a folder
// would be a usage error, so a wrong answer shows as an exception from Parse.
TEST(CliOptions, AnExistingFolderIsAFolderWithoutItsSlash)
{
    const CommandLine line = Parse({"-o", testing::TempDir(), "a.bmp", "b.bmp"});
    ASSERT_TRUE(line.run);
    EXPECT_TRUE(line.run->outputIsFolder);
}

TEST(CliOptions, HelpAndVersionAskForNoRun)
{
    // 999 is outside 0 to 254 and would be a usage error by itself; after --help it must not
    // matter.
    const CommandLine help = Parse({"a.bmp", "--help", "-t", "999"});
    EXPECT_FALSE(help.run);
    EXPECT_TRUE(help.text.starts_with("Usage: binarize [OPTION]... FILE...\n")) << help.text;
    EXPECT_EQ(Parse({"--version"}).text, "binarize 1.0\n");
}

// A message names the option as the user typed it, so -t and --threshold have separate rows. As -t
// alone chooses the global method, '-t 9 -w 15' is refused in the name of global, though no -m was
// given.
TEST(CliOptions, UsageErrorsSayWhatIsWrong)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{}, "no input file given"},
        {{"-t"}, "the option '-t' needs a value"},
        {{"--threshold"}, "the option '--threshold' needs a value"},
        {{"-x", "a.bmp"}, "unknown option '-x'"},
        {{"--colour", "a.bmp"}, "unknown option '--colour'"},
        {{"-t", "255", "a.bmp"}, "-t takes a number from 0 to 254, not '255'"},
        {{"-t", "-1", "a.bmp"}, "-t takes a number from 0 to 254, not '-1'"},
        {{"--threshold=12x", "a.bmp"}, "--threshold takes a number from 0 to 254, not '12x'"},
        {{"-j", "0", "a.bmp"}, "-j takes a number from 1 to 1024, not '0'"},
        {{"-m", "niblack", "a.bmp"}, "unknown method 'niblack': give otsu, global, sauvola, wolf, bradley or auto"},
        {{"-k", "0.2", "a.bmp"}, "-k goes with the methods sauvola and wolf, not otsu"},
        {{"-m", "bradley", "-k", "0.2", "a.bmp"}, "-k goes with the methods sauvola and wolf, not bradley"},
        {{"-m", "auto", "-w", "15", "a.bmp"}, "-w goes with the methods sauvola, wolf and bradley, not auto"},
        {{"-t", "9", "-w", "15", "a.bmp"}, "-w goes with the methods sauvola, wolf and bradley, not global"},
        {{"-m", "wolf", "-p", "10", "a.bmp"}, "-p goes with the method bradley, not wolf"},
        {{"-m", "sauvola", "-t", "9", "a.bmp"}, "-t goes with the method global, not sauvola"},
        {{"-m", "sauvola", "-k", "1.5", "a.bmp"}, "-k takes a number from 0 to 1, not '1.5'"},
        {{"-m", "bradley", "-p", "101", "a.bmp"}, "-p takes a number from 0 to 100, not '101'"},
        {{"-m", "sauvola", "-w", "0", "a.bmp"}, "-w takes a number from 1 to 1048576, not '0'"},
        {{"--despeckle", "-3", "a.bmp"}, "--despeckle takes a number from 0 to 1073741824, not '-3'"},
        {{"-m", "global", "a.bmp"}, "the method global needs a threshold: give -t N"},
        {{"-m", "otsu", "-t", "9", "a.bmp"}, "-t goes with the method global, not otsu"},
        {{"-f", "gif", "a.bmp"}, "unknown format 'gif': give png, bmp, tiff or pbm"},
        {{"-o", "one.png", "a.bmp", "b.bmp"}, "with several input files, -o names a folder (end it with '/' to make one)"},
        {{"-o", "-", "a.bmp", "b.bmp"}, "with several input files, -o names a folder (end it with '/' to make one)"},
        {{"-", "a.bmp", "-", "-o", "out/"}, "standard input ('-') can be read only once"},
        {{"-", "a.bmp"}, "the picture from standard input needs -o: a folder, a file or '-'"},
    };
    for (const auto& [arguments, message] : table) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        try {
            // Reaching the next line means nothing was thrown; the failure is noted and the loop
            // goes on to the other rows.
            Parse(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// Sets just what decides an output's name; the tests that plan jobs add the inputs themselves.
Options OutputTo(std::optional<std::string> output, bool folder, ResultFormat format)
{
    Options options;
    options.output = std::move(output);
    options.outputIsFolder = folder;
    options.format = format;
    return options;
}

// Only the last suffix is replaced, so p1.v2.bmp becomes p1.v2.pbm. A folder gets the same result
// with or without its slash, standard input is named stdin there, and a file named by -o is taken
// as it stands even if its suffix disagrees with the format.
TEST(CliPlan, OutputsAreNamedAfterTheirInputs)
{
    using enum ResultFormat;
    EXPECT_EQ(OutputNameFor("scans/p1.jpg", OutputTo(std::nullopt, false, Png)), "scans/p1.png");
    EXPECT_EQ(OutputNameFor("p1.jpg", OutputTo(std::nullopt, false, Tiff)), "p1.tif");
    EXPECT_EQ(OutputNameFor("scans/p1.v2.bmp", OutputTo("out/", true, Pbm)), "out/p1.v2.pbm");
    EXPECT_EQ(OutputNameFor("scans/p1.bmp", OutputTo("out", true, Bmp)), "out/p1.bmp");
    EXPECT_EQ(OutputNameFor("-", OutputTo("out/", true, Png)), "out/stdin.png");
    EXPECT_EQ(OutputNameFor("scans/p1.bmp", OutputTo("x.pbm", false, Png)), "x.pbm");
    EXPECT_EQ(OutputNameFor("-", OutputTo("-", false, Png)), "-");
}

// Real files are needed here, because one file can have several names and only the disk can tell.
class CliPlanFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test processes running side by side out of each other's folder.
        folder_ = std::filesystem::path(testing::TempDir()) / ("cli_plan_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "sub");
        for (const char* name : {"a.png", "b.bmp", "sub/a.jpg"})
            std::ofstream(folder_ / name) << "x";
        // A hard link is a second name for the same file, which comparing paths as text or
        // resolving '..' cannot reveal.
        std::filesystem::create_hard_link(folder_ / "a.png", folder_ / "link.png");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Path("") gives the folder with a closing slash, which is how the first test names its output
    // folder.
    std::string Path(const char* name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

// The four inputs lead to a.png, b.png, a.png and b.png. The first is its own output, the second
// is free, the third would overwrite the first input, and the fourth reaches an output the second
// has claimed.
TEST_F(CliPlanFiles, AnInputIsNeverAnOutputNorTwoInputsOneOutput)
{
    Options options = OutputTo(Path(""), true, ResultFormat::Png);
    options.inputs = {Path("a.png"), Path("b.bmp"), Path("sub/a.jpg"), Path("sub/../b.bmp")};
    const std::vector<Job> jobs = PlanJobs(options);
    // A refused input still has its job, in the order given, so the indexes below match the
    // inputs.
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[0].refusal, Path("a.png") + ": not written: its output " + Path("a.png") +
                                   " is an input file, which is never written over");
    EXPECT_EQ(jobs[1].refusal, "");
    EXPECT_EQ(jobs[2].refusal, Path("sub/a.jpg") + ": not written: its output " + Path("a.png") +
                                   " is an input file, which is never written over");
    EXPECT_EQ(jobs[3].refusal, Path("sub/../b.bmp") + ": not written: its output " + Path("b.png") +
                                   " is the output of " + Path("b.bmp") + " already");
}

// The output link.png is the same file as a.png: refused when a.png is the input, allowed when
// b.bmp is, though the file exists both times.
TEST_F(CliPlanFiles, AnOutputThatIsAnInputByAnotherNameIsRefused)
{
    Options options = OutputTo(Path("link.png"), false, ResultFormat::Png);
    options.inputs = {Path("a.png")};
    EXPECT_NE(PlanJobs(options)[0].refusal, "");
    options.inputs = {Path("b.bmp")};
    EXPECT_EQ(PlanJobs(options)[0].refusal, ""); // another file: replaced, as any output
}

// A report line keeps the same fields on success and failure: a failed job has null for its
// threshold and zeros for its size, a written one has null for its error.
TEST(CliReport, OneJsonObjectALine)
{
    Outcome written;
    written.width = 640;
    written.height = 480;
    written.used.threshold = 131;
    written.milliseconds = 12.5;
    EXPECT_EQ(ReportLine({"in/a.png", "out/a.tif", {}}, written),
              "{\"input\":\"in/a.png\",\"output\":\"out/a.tif\",\"width\":640,\"height\":480,\"method\":\"otsu\","
              "\"threshold\":131,\"despeckle\":0,\"milliseconds\":12.5,\"error\":null}\n");
    Outcome failed;
    failed.used.method = Method::Global;
    failed.error = "b \"1\".bmp: not a BMP file: it seems to be text";
    EXPECT_EQ(ReportLine({"b \"1\".bmp", "-", {}}, failed),
              "{\"input\":\"b \\\"1\\\".bmp\",\"output\":\"-\",\"width\":0,\"height\":0,\"method\":\"global\","
              "\"threshold\":null,\"despeckle\":0,\"milliseconds\":0,"
              "\"error\":\"b \\\"1\\\".bmp: not a BMP file: it seems to be text\"}\n");
    // Control characters, the tab among them, are written as four-digit escapes and the backslash
    // is doubled, while the bytes of a non-ASCII character pass through unchanged.
    EXPECT_EQ(JsonString("tab\there\\ \x01 \xe9\x9b\xbb"), "\"tab\\u0009here\\\\ \\u0001 \xe9\x9b\xbb\"");
}

} // namespace
