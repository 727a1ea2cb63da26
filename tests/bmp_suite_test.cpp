// The BMP test suite in ../shared/bmpsuite: every good/ file equals its
// reference picture; every bad/ file is refused with a message naming the
// file, or (where its expectation is "either") loads safely, matching its
// reference when it has one. Skips when the suite is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bmp/bmp.h"
#include "core/exception.h"
#include "core/picture.h"

namespace {

// A manifest drives everything here: its rows become the parameters of two suites, one for files
// that must load and one for all the others. Googletest generates those parameters before it runs
// a test, so a missing manifest gives empty suites instead of failures, and a separate test
// reports the skip. Loadable files go through TPicture from their path, the others through ReadBmp
// from a buffer in memory. Both share one pixel comparison against a PPM reference.
const std::filesystem::path kSuite = BMPSUITE_DIR;

struct Entry {
    std::string file;
    std::string expect;
    std::string reference; // empty: none
    std::string what;
};

// Names the file in test listings instead of dumping the struct's bytes.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.file;
}

// Reads tab-separated rows in file order. A manifest that cannot be opened fails the first getline
// and gives an empty list.
std::vector<Entry> Manifest()
{
    std::vector<Entry> entries;
    std::ifstream in(kSuite / "MANIFEST.tsv");
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        // The cells are indexed up to 3 below, so blank and short rows are dropped. A row ending
        // in a tab has no fourth cell either, as getline yields nothing after the last tab.
        if (cells.size() < 4)
            continue;
        entries.push_back({cells[0], cells[1], cells[2] == "-" ? "" : cells[2], cells[3]});
    }
    return entries;
}

// Only "load" is matched by name. Any other argument selects every entry that is not "load", so
// "bad" also brings in the "either" rows.
std::vector<Entry> ManifestOf(const std::string& expect)
{
    std::vector<Entry> chosen;
    for (const Entry& entry : Manifest())
        if ((expect == "load") == (entry.expect == "load"))
            chosen.push_back(entry);
    return chosen;
}

std::vector<std::uint8_t> FileContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM (P6, maxval 255) as width, height and RGB bytes, top row first.
struct Ppm {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Ppm ReadPpm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    // Takes exactly one separator byte after the maximum value. Skipping all whitespace could
    // swallow pixel bytes, since a sample of 10 or 32 looks like a newline or a space.
    in.get();
    if (magic != "P6" || maxValue != 255 || ppm.width <= 0 || ppm.height <= 0)
        throw std::runtime_error("not a P6 PPM: " + path.string());
    ppm.rgb.resize(std::size_t(3) * ppm.width * ppm.height);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    if (!in)
        throw std::runtime_error("PPM cut short: " + path.string());
    return ppm;
}

// A size mismatch returns from this function only, before any pixel is indexed; the calling test
// goes on.
void ExpectEqualsReference(const TBitmap& bitmap, const std::filesystem::path& reference)
{
    const Ppm ppm = ReadPpm(reference);
    ASSERT_EQ(bitmap.GetWidth(), ppm.width);
    ASSERT_EQ(bitmap.GetHeight(), ppm.height);
    int wrong = 0;
    for (int y = 0; y < ppm.height; ++y) {
        const std::uint8_t* row = bitmap.GetScanline(y);
        for (int x = 0; x < ppm.width; ++x) {
            // PPM rows have no padding: with a width of 4, pixel (1, 2) starts at byte 3 * (2 * 4
            // + 1) = 27. The bitmap stores blue first, hence the crossed indices below.
            const std::uint8_t* want = ppm.rgb.data() + 3 * (std::size_t(y) * ppm.width + x);
            if (row[3 * x] != want[2] || row[3 * x + 1] != want[1] || row[3 * x + 2] != want[0]) {
                // Every differing pixel is counted, but only the first five are described, to keep
                // the log short.
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is rgb(" << int(row[3 * x + 2]) << ", "
                                  << int(row[3 * x + 1]) << ", " << int(row[3 * x]) << "), reference rgb("
                                  << int(want[0]) << ", " << int(want[1]) << ", " << int(want[2]) << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ from " << reference;
}

// Googletest accepts only letters, digits and underscores in these names, and they must be unique
// within a suite: stems "a-b" and "a_b" would collide.
std::string TestName(const testing::TestParamInfo<Entry>& info)
{
    std::string name = std::filesystem::path(info.param.file).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class GoodFile : public testing::TestWithParam<Entry> {};
class BadFile : public testing::TestWithParam<Entry> {};

} // namespace

TEST(BmpSuite, IsPresent)
{
    if (!std::filesystem::exists(kSuite / "MANIFEST.tsv"))
        GTEST_SKIP() << "the BMP suite is not at " << kSuite << ": its tests are skipped";
    // A manifest that exists but yields no rows fails here; otherwise both suites would be empty
    // unnoticed.
    EXPECT_FALSE(ManifestOf("load").empty());
    EXPECT_FALSE(ManifestOf("bad").empty());
}

TEST_P(GoodFile, EqualsItsReference)
{
    const Entry& entry = GetParam();
    SCOPED_TRACE(entry.file + ": " + entry.what);
    const std::string path = (kSuite / entry.file).string();
    TPicture picture(ReadBmp);
    try {
        picture.LoadFromFile(path);
    } catch (const Exception& e) {
        FAIL() << e.what();
    }
    ExpectEqualsReference(picture.GetBitmap(), kSuite / entry.reference);
}

TEST_P(BadFile, IsRefusedOrLoadsSafely)
{
    const Entry& entry = GetParam();
    SCOPED_TRACE(entry.file + " (" + entry.expect + "): " + entry.what);
    const std::string path = (kSuite / entry.file).string();
    const std::vector<std::uint8_t> bytes = FileContent(path);
    // An unreadable file also comes back empty, and must not count as a refused bitmap.
    ASSERT_FALSE(bytes.empty());
    try {
        const TBitmap bitmap = ReadBmp(bytes, path);
        EXPECT_EQ(entry.expect, "either") << "loaded as " << bitmap.GetWidth() << "x" << bitmap.GetHeight()
                                          << " but should be refused";
        if (!entry.reference.empty())
            ExpectEqualsReference(bitmap, kSuite / entry.reference);
    } catch (const Exception& e) {
        const std::string message = e.what();
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_GT(message.size(), path.size() + 10) << message;
        std::cout << "    " << entry.file << ": " << message.substr(path.size() + 2) << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Suite, GoodFile, testing::ValuesIn(ManifestOf("load")), TestName);
INSTANTIATE_TEST_SUITE_P(Suite, BadFile, testing::ValuesIn(ManifestOf("bad")), TestName);
// Without these two lines googletest reports a suite with no parameters as a failure, which would
// break runs without the manifest.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoodFile);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BadFile);
