/*
 * Checks that ToUtf8 converts text by the code page it carries and throws an Exception for bytes
 * or pages it cannot convert, and that sprintf overwrites the string it is called on.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

#include "core/exception.h"

struct Conversion {
    // Also the test's name suffix, so it must be unique among the rows and hold only letters,
    // digits or underscores.
    const char* name;
    AnsiString text;
    const char* utf8;
};

void PrintTo(const Conversion& row, std::ostream* out)
{
    *out << row.name;
}

class AnsiStringToUtf8 : public testing::TestWithParam<Conversion> {};

TEST_P(AnsiStringToUtf8, ConvertsFromItsCodePage)
{
    EXPECT_EQ(ToUtf8(GetParam().text), GetParam().utf8);
}

// In the Big5 row ten bytes make five characters; the pair A4 4A ends in an ASCII "J", which must
// not come out as a letter.
INSTANTIATE_TEST_SUITE_P(
    CodePages, AnsiStringToUtf8,
    testing::Values(Conversion{"Utf8AsItIs", AnsiString("讀取 Edit1"), "讀取 Edit1"},
                    Conversion{"Big5", AnsiString("\xBD\xD0\xB8\xFC\xA4\x4A\xB9\xCF\xC0\xC9!!", 950), "請載入圖檔!!"},
                    Conversion{"Big5Ascii", AnsiString("Form1", 950), "Form1"},
                    Conversion{"Empty", AnsiString("", 950), ""}),
    [](const testing::TestParamInfo<Conversion>& row) { return row.param.name; });

TEST(AnsiString, BytesInvalidInTheCodePageAreRefused)
{
    // 0xBD opens a two-byte character that never ends.
    EXPECT_THROW(ToUtf8(AnsiString("ok\xBD", 950)), Exception);
    // Unlike 0xBD, 0xFF cannot open a character at all.
    EXPECT_THROW(ToUtf8(AnsiString("\xFF\xFF", 950)), Exception);
}

TEST(AnsiString, UnknownCodePageIsRefusedByNumber)
{
    try {
        ToUtf8(AnsiString("x", 12345));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().Bytes().find("12345"), std::string::npos);
    }
}

TEST(AnsiString, SprintfFormatsLikePrintf)
{
    EXPECT_EQ(AnsiString().sprintf("%i", 0), AnsiString("0"));
    EXPECT_EQ(AnsiString().sprintf("%i", 248), AnsiString("248"));
    EXPECT_EQ(AnsiString().sprintf("%i", -7), AnsiString("-7"));
    AnsiString big5("\xB9\xCF", 950);
    // The arguments are ASCII, so only the code page shows that the old 950 tag went with the old
    // bytes.
    EXPECT_EQ(big5.sprintf("%s%i", "t=", 5).CodePage(), AnsiString::CP_UTF8);
    EXPECT_EQ(big5, AnsiString("t=5"));
}
