// The program's messages in the language of the user's locale, as the
// environment gives it, with the catalog found from the build tree. Pictures
// of a terabyte or more cannot have memory in this file (its own operator new),
// so that a bitmap's failure to get memory can be shown.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "formats/bmp/bmp.h"
#include "formats/picture.h"
#include "bmp_writer.h"
#include "core/bitmap.h"
#include "core/codepage.h"
#include "core/exception.h"
#include "core/filebytes.h"
#include "core/memorybudget.h"
#include "core/translate.h"

// Pixel blocks are the only aligned allocations of this test's size.
constexpr std::size_t kTooMuch = std::size_t{1} << 40;

void* operator new(std::size_t bytes, std::align_val_t align)
{
    const auto alignment = static_cast<std::size_t>(align);
    void* data = bytes < kTooMuch ? std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment)
                                  : nullptr;
    if (!data)
        throw std::bad_alloc();
    return data;
}

void operator delete(void* data, std::align_val_t) noexcept
{
    std::free(data);
}

void operator delete(void* data, std::size_t, std::align_val_t) noexcept
{
    std::free(data);
}

namespace {

struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    const char* wording;  // of "the file is damaged"
    const char* language; // of the catalog used
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const char* const kEnglish = "the file is damaged: ";
const char* const kChinese = "檔案已損壞：";

// A 2 x 2 picture of 24 bits per pixel whose pixel data stops after 4 of its 14 bytes.
void ReadCutShort(const char* fileName)
{
    bmptest::BmpFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.pixels.assign(4, 0);
    ReadBmp(bmptest::WriteBmp(fields), fileName);
}

std::string MessageOf(const std::function<void()>& fail)
{
    try {
        fail();
    } catch (const Exception& e) {
        return e.Message().Bytes();
    }
    return "(nothing raised)";
}

using Environment = std::vector<std::pair<const char*, const char*>>;

void TakeInLocale(const Environment& environment)
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(variable);
    for (const auto& [variable, value] : environment)
        setenv(variable, value, 1);
    // What a program's start-up does with the environment.
    std::setlocale(LC_ALL, "");
}

class Messages : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { TakeInLocale(GetParam().environment); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(Messages, AreInTheLanguageOfTheLocaleAndNameTheFile)
{
    const std::string message = MessageOf([] { ReadCutShort("damaged.bmp"); });
    EXPECT_EQ(message.rfind(std::string("damaged.bmp: ") + GetParam().wording, 0), 0u) << message;
    EXPECT_EQ(MessageLanguage(), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Messages,
    testing::Values(Case{"C", {{"LANG", "C"}}, kEnglish, ""},
                    Case{"nothing_set", {}, kEnglish, ""},
                    Case{"zh_TW", {{"LANG", "zh_TW.UTF-8"}}, kChinese, "zh_TW"},
                    Case{"LC_ALL_over_LANG", {{"LANG", "C"}, {"LC_ALL", "zh_TW.UTF-8"}}, kChinese, "zh_TW"},
                    Case{"LC_MESSAGES_over_LANG", {{"LANG", "C"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, kChinese, "zh_TW"},
                    // The regions that write Traditional Chinese find its catalog; Simplified Chinese
                    // gets English rather than the other script.
                    Case{"LANGUAGE_zh_HK", {{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "zh_HK"}}, kChinese, "zh_TW"},
                    Case{"LANGUAGE_zh_MO", {{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "zh_MO"}}, kChinese, "zh_TW"},
                    Case{"LANGUAGE_zh_CN", {{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "zh_CN"}}, kEnglish, ""},
                    // A language without a catalog, or a locale the machine lacks, is English.
                    Case{"LANGUAGE_without_catalog", {{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "fr"}}, kEnglish, ""},
                    Case{"locale_not_installed", {{"LANG", "xx_YY.UTF-8"}}, kEnglish, ""}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// A message of each layer, whole, as a user of each language reads it.
struct Sentence {
    const char* name;
    std::function<void()> fail;
    const char* english;
    const char* chinese;
};

void PrintTo(const Sentence& s, std::ostream* out)
{
    *out << s.name;
}

const Sentence kSentences[] = {
    // The system's reason comes from the C library, in the same language.
    {"FileCannotBeOpened", [] { FileBytes("/nonexistent/x.bmp"); },
     "/nonexistent/x.bmp: the file cannot be opened: No such file or directory",
     "/nonexistent/x.bmp: 無法開啟檔案：沒有此一檔案或目錄"},
    {"MemoryBudget", [] { CheckPictureMemory("x.bmp", {16384, 16384, 0}, std::uint64_t{1100} << 20); },
     "x.bmp: the picture is 16384 x 16384 pixels and needs 2.3 GB of memory to show and binarize; 1.1 GB is "
     "available",
     "x.bmp: 圖片為 16384 × 16384 像素，顯示並二值化需要 2.3 GB 記憶體；目前可用 1.1 GB"},
    // The reader puts the file's name in front of what the bitmap says.
    {"BitmapMemory", [] { TBitmap().SetSize(1 << 20, 1 << 20); },
     "not enough memory for a 1048576 x 1048576 picture (3072.0 GB)",
     "記憶體不足，無法容納 1048576 × 1048576 的圖片（3072.0 GB）"},
    // The reader's: the file's name, what is wrong with it, then the detail.
    {"BmpCutShort", [] { ReadCutShort("photo.bmp"); },
     "photo.bmp: the file is damaged: it ends at byte 58, but its pixel data would end at byte 68",
     "photo.bmp: 檔案已損壞：檔案只到第 58 位元組，像素資料卻應到第 68 位元組"},
    {"NotBmp",
     [] {
         const std::string text = "plain text, not a picture";
         ReadBmp({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "notes.bmp");
     },
     "notes.bmp: not a BMP file: it seems to be text", "notes.bmp: 不是 BMP 檔案：看來是文字檔"},
    // A kind of file the program does not read, named by its signature.
    {"UnreadKind",
     [] {
         const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
         MemoryBytes source(gif);
         ReadPicture(source, "anim.gif", {});
     },
     "anim.gif: GIF files cannot be read; this program reads BMP, PNG, JPEG and TIFF files",
     "anim.gif: 無法讀取 GIF 檔案；本程式能讀取 BMP、PNG、JPEG 與 TIFF 檔案"},
    {"NoPicture",
     [] {
         const std::uint8_t zip[] = {'P', 'K', 3, 4, 20, 0};
         MemoryBytes source(zip);
         ReadPicture(source, "pages.zip", {});
     },
     "pages.zip: not a picture file this program reads: it starts as no BMP, PNG, JPEG or TIFF file does",
     "pages.zip: 不是本程式能讀取的圖片檔案：開頭不像 BMP、PNG、JPEG 或 TIFF 檔案"},
    // libtiff's reason stays as libtiff gives it.
    {"TiffDamaged",
     [] {
         const std::uint8_t tiff[] = {'I', 'I', 42, 0};
         MemoryBytes source(tiff);
         ReadPicture(source, "scan.tif", {});
     },
     "scan.tif: the file is damaged: its TIFF data cannot be decoded: Cannot read TIFF header",
     "scan.tif: 檔案已損壞：TIFF 資料無法解碼：Cannot read TIFF header"},
    // A JPEG file's own sentence: the frame header of four components, read up to its scan.
    {"JpegFileOfCmyk",
     [] {
         const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 20, 8, 0, 1, 0, 1, 4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11,
                                      0, 4, 0x11, 0, 0xFF, 0xDA, 0, 14, 4, 1, 0, 2, 0, 3, 0, 4, 0, 0, 63, 0, 0xFF, 0xD9};
         MemoryBytes source(jpeg);
         ReadPicture(source, "print.jpg", {});
     },
     "print.jpg: JPEG pictures of CMYK colours are not supported", "print.jpg: 不支援 CMYK 色彩的 JPEG 圖片"},
    // Figures that Chinese puts in another order than English.
    {"CodePage", [] { ToUtf8(AnsiString("ok \xFF", 950)); }, "text is not valid in code page 950 at byte 3",
     "文字在第 3 位元組處不符合字碼頁 950"},
};

class Sentences : public testing::TestWithParam<std::tuple<const char*, Sentence>> {
protected:
    void SetUp() override { TakeInLocale({{"LANG", std::get<0>(GetParam())}}); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(Sentences, AreWholeInTheLanguageOfTheLocale)
{
    const auto& [locale, sentence] = GetParam();
    EXPECT_EQ(MessageOf(sentence.fail), std::string(locale) == "C" ? sentence.english : sentence.chinese);
}

INSTANTIATE_TEST_SUITE_P(Layers, Sentences, testing::Combine(testing::Values("C", "zh_TW.UTF-8"),
                                                             testing::ValuesIn(kSentences)),
                         [](const testing::TestParamInfo<Sentences::ParamType>& test) {
                             const std::string locale = std::get<0>(test.param);
                             return std::string(std::get<1>(test.param).name) + (locale == "C" ? "_C" : "_zh_TW");
                         });

} // namespace
