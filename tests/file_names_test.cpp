// File names where they meet Qt: shown with the bytes that are not UTF-8
// escaped, and found again as the file system's bytes from Qt's text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "window/filenames.h"

namespace {

struct Shown {
    const char* bytes;
    const char16_t* text;
};

TEST(ShownUtf8, EscapesEachByteThatIsNotUtf8)
{
    const Shown cases[] = {
        {"plain.bmp", u"plain.bmp"},
        {"caf\xC3\xA9.bmp", u"café.bmp"},
        {"\xE5\x9C\x96.bmp", u"圖.bmp"},
        {"\xF0\x9F\x98\x80", u"😀"},
        {"caf\xE9.bmp", u"caf\\xE9.bmp"},            // Latin-1
        {"\xA5\xBF.bmp", u"\\xA5\\xBF.bmp"},          // Big5
        {"\xE5\x9C", u"\\xE5\\x9C"},                  // cut short
        {"\xC0\xAF", u"\\xC0\\xAF"},                  // overlong
        {"\xED\xA0\x80", u"\\xED\\xA0\\x80"},         // a surrogate
        {"\xF4\x90\x80\x80", u"\\xF4\\x90\\x80\\x80"}, // above U+10FFFF
        {"\xFF", u"\\xFF"},
        {"", u""},
    };
    for (const Shown& c : cases)
        EXPECT_EQ(ShownUtf8(c.bytes), QString::fromUtf16(c.text)) << c.bytes;
}

class FileSystemNameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        for (const QByteArray& name : {QByteArray("caf\xE9.bmp"), QByteArray("plain.bmp"), QByteArray("two\xE9"),
                                       QByteArray("two\xE8")})
            std::ofstream((Folder() + "/" + name).toStdString()) << "x";
    }

    // QTemporaryDir cannot remove a name that is not UTF-8 (it takes it as text).
    void TearDown() override
    {
        for (const char* name : {"caf\xE9.bmp", "plain.bmp", "two\xE9", "two\xE8"})
            ::unlink((Folder() + "/" + name).constData());
    }

    QByteArray Folder() const { return QFile::encodeName(folder_.path()); }

    QTemporaryDir folder_;
};

// The path as Qt holds it, and the bytes it stands for.
TEST_F(FileSystemNameTest, FindsTheBytesQtsTextStandsFor)
{
    const QString folder = folder_.path();
    const struct {
        QString path;
        QByteArray name;
    } cases[] = {
        {folder + "/plain.bmp", Folder() + "/plain.bmp"},
        {folder + "/caf\\xE9.bmp", Folder() + "/caf\xE9.bmp"},               // escaped as shown
        {folder + QString::fromUtf8("/caf\uFFFD.bmp"), Folder() + "/caf\xE9.bmp"}, // as Qt decodes it
        {folder + "/missing.bmp", Folder() + "/missing.bmp"},
        {folder + QString::fromUtf8("/two\uFFFD"), QFile::encodeName(folder + QString::fromUtf8("/two\uFFFD"))}, // two match
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSystemName(c.path), c.name) << c.path.toStdString();
    EXPECT_TRUE(IsRegularFile(Folder() + "/caf\xE9.bmp"));
    EXPECT_FALSE(IsRegularFile(Folder()));
}

} // namespace
