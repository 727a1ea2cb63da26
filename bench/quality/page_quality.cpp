// Scores binarization methods on pages with a ground truth, by the measures
// of the document binarization contests.
//
//   page_quality score RESULT TRUTH
//       one result file against its truth
//   page_quality METHOD PAGES TRUTH [OUT]
//       METHOD (otsu, auto, or files: PAGES holds results made elsewhere)
//       over every file of TRUTH, each matched with the file of PAGES of the
//       same name less its extension; OUT, if given, receives each result as
//       a PNG file. Prints each page's scores and time, then their means.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/quality/metrics.h"
#include "core/exception.h"
#include "core/filebytes.h"
#include "formats/picture.h"
#include "formats/write/encode.h"
#include "imaging/binarize.h"
#include "imaging/otsu.h"
#include "imaging/pageauto.h"

namespace fs = std::filesystem;

namespace {

using Method = std::function<std::unique_ptr<TBitmap>(const TBitmap&)>;

// The keys are the words accepted as the first argument. Each method returns a new bitmap that the
// caller owns; "files" copies its page, so that ready-made results pass through the same scoring
// and saving as computed ones.
const std::map<std::string, Method>& Methods()
{
    static const std::map<std::string, Method> methods{
        {"otsu", [](const TBitmap& page) { return BinarizeBitmap(page, OtsuThreshold(page, 127)); }},
        {"auto", [](const TBitmap& page) { return BinarizePage(page); }},
        {"files", [](const TBitmap& page) { return std::make_unique<TBitmap>(page); }},
    };
    return methods;
}

TBitmap Read(const fs::path& path)
{
    FileBytes bytes(path.string());
    return ReadPicture(bytes, path.string(), {});
}

// Names are compared without folder and extension, so a truth p1.png finds p1.bmp. If several
// pages share the stem, the first in directory order is taken, and that order is unspecified. A
// truth without a page ends the whole run through the exception.
fs::path Matching(const fs::path& folder, const fs::path& truth)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().stem() == truth.stem())
            return entry.path();
    throw std::runtime_error("no page in " + folder.string() + " for " + truth.string());
}

void Write(const TBitmap& result, const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = EncodeBlackAndWhitePng(result, path.string());
    // The temporary stream is flushed and closed at the end of this statement. The folder must
    // exist already, as nothing here creates it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

PageScores Score(const TBitmap& result, const TBitmap& truth, const std::string& name)
{
    // Must come before ScorePage, which indexes both masks by the truth's size.
    if (result.GetWidth() != truth.GetWidth() || result.GetHeight() != truth.GetHeight())
        throw std::runtime_error(name + ": the result and the truth differ in size");
    return ScorePage(InkOf(result), InkOf(truth));
}

void Print(const std::string& name, const PageScores& scores, double milliseconds)
{
    std::printf("%-24s F %6.2f  PSNR %6.2f  DRD %6.2f  %8.1f ms\n", name.c_str(), scores.fmeasure, scores.psnr,
                scores.drd, milliseconds);
}

// Each entry of the truth folder is taken as a picture, so the folder should hold nothing else.
// Pages are handled one at a time, and those already printed or written stay so if a later one
// throws.
int RunMethod(const Method& method, const fs::path& pages, const fs::path& truths, const fs::path& out)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(truths))
        files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the printed rows in the same order from run to
    // run.
    std::sort(files.begin(), files.end());
    PageScores sum;
    double totalMs = 0;
    for (const fs::path& truthFile : files) {
        const TBitmap page = Read(Matching(pages, truthFile));
        // Only the method is timed: finding and reading the page come before the clock starts,
        // scoring and writing after it stops.
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<TBitmap> result = method(page);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const PageScores scores = Score(*result, Read(truthFile), truthFile.string());
        Print(truthFile.stem().string(), scores, ms);
        if (!out.empty())
            Write(*result, out / (truthFile.stem().string() + ".png"));
        sum.fmeasure += scores.fmeasure;
        // A page without a wrong pixel has an infinite PSNR, which makes the mean PSNR infinite
        // too.
        sum.psnr += scores.psnr;
        sum.drd += scores.drd;
        totalMs += ms;
    }
    // An empty truth folder divides by one and prints means of zero.
    const double n = static_cast<double>(std::max<std::size_t>(files.size(), 1));
    Print("mean", {sum.fmeasure / n, sum.psnr / n, sum.drd / n}, totalMs / n);
    return 0;
}

// Returns 2 for a wrong command line, apart from the 1 that main returns for a failure while
// working.
int Usage()
{
    std::fprintf(stderr, "usage: page_quality score RESULT TRUTH\n"
                         "       page_quality otsu|auto|files PAGES TRUTH [OUT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "score") {
            // No method runs here, so the time is printed as 0.
            Print(args[1], Score(Read(args[1]), Read(args[2]), args[1]), 0);
            return 0;
        }
        // Without arguments there is no args[0] to look up, so end() stands for an unknown method.
        // "score" with the wrong number of files also lands here, is not in the table and gets the
        // usage text.
        const auto method = args.empty() ? Methods().end() : Methods().find(args[0]);
        if (method == Methods().end() || args.size() < 3 || args.size() > 4)
            return Usage();
        // An empty path tells RunMethod to write no results.
        return RunMethod(method->second, args[1], args[2], args.size() == 4 ? fs::path(args[3]) : fs::path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "page_quality: %s\n", error.what());
        return 1;
    }
}
