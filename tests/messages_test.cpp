// The reader's messages in the language of the user's locale, as the
// environment gives it, with the catalog found from the build tree.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bmp/bmp.h"
#include "core/exception.h"
#include "core/translate.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    const char* wording;  // of "not a BMP file"
    const char* language; // of the catalog used
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const char* const kEnglish = "not a BMP file: ";
const char* const kChinese = "不是 BMP 檔案：";

std::string NotBmpMessage()
{
    const std::string text = "plain text, not a picture";
    try {
        ReadBmp({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "damaged.bmp");
    } catch (const Exception& e) {
        return e.Message().Bytes();
    }
    return "(nothing raised)";
}

class Messages : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(variable);
        for (const auto& [variable, value] : GetParam().environment)
            setenv(variable, value, 1);
        // What a program's start-up does with the environment.
        std::setlocale(LC_ALL, "");
    }

    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(Messages, AreInTheLanguageOfTheLocaleAndNameTheFile)
{
    EXPECT_EQ(NotBmpMessage().rfind(std::string("damaged.bmp: ") + GetParam().wording, 0), 0u) << NotBmpMessage();
    EXPECT_EQ(MessageLanguage(), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Messages,
    testing::Values(Case{"C", {{"LANG", "C"}}, kEnglish, ""},
                    Case{"nothing_set", {}, kEnglish, ""},
                    Case{"zh_TW", {{"LANG", "zh_TW.UTF-8"}}, kChinese, "zh_TW"},
                    Case{"LC_ALL_over_LANG", {{"LANG", "C"}, {"LC_ALL", "zh_TW.UTF-8"}}, kChinese, "zh_TW"},
                    Case{"LC_MESSAGES_over_LANG", {{"LANG", "C"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, kChinese, "zh_TW"},
                    // Any Chinese finds the catalog of the language as a whole.
                    Case{"LANGUAGE_zh_CN", {{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "zh_CN"}}, kChinese, "zh_TW"},
                    // A language without a catalog, or a locale the machine lacks, is English.
                    Case{"LANGUAGE_without_catalog", {{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "fr"}}, kEnglish, ""},
                    Case{"locale_not_installed", {{"LANG", "xx_YY.UTF-8"}}, kEnglish, ""}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

} // namespace
