// The program as it speaks under the locale the test is run in (ctest runs it
// under zh_TW.UTF-8 and under C): its messages and Qt's own texts in that
// language, the window's fixed texts the same under both.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>

#include "app/Unit1.h"
#include "window/qtext.h"
#include "window_test.h"

namespace {

struct Language {
    QString notBmp;       // the reader's message, after the file's name
    QString open, cancel; // the file dialog's buttons, from Qt's translations
};

// What a user of the locale the test runs under reads.
Language Expected()
{
    if (qEnvironmentVariable("LANG").startsWith("zh"))
        return {"不是 BMP 檔案：", "開啟", "取消"};
    return {"not a BMP file: ", "&Open", "Cancel"};
}

void Click(TControl* control) { QTest::mouseClick(control->GetWidget(), Qt::LeftButton); }

} // namespace

class LanguageTest : public MainFormTest {
    Q_OBJECT

private slots:
    void fixedTextsAreTheSameInEveryLanguage()
    {
        QCOMPARE(Form1->GetCaption(), QString("Form1"));
        QCOMPARE(ToQString(Form1->Edit1->GetText()), QString("Edit1"));
        QCOMPARE(Form1->Button1->GetCaption(), QString("二值化"));
        QCOMPARE(Form1->Button2->GetCaption(), QString("讀取"));
        QCOMPARE(Form1->Label1->GetCaption(), QString("二值化臨界。"));
        QCOMPARE(ToQString(Form1->OpenPictureDialog1->property("Filter").value<AnsiString>()),
                 QString("Bitmaps (*.bmp)|*.bmp"));
        // The notice is Big5 text, converted from its code page whatever the locale.
        ModalAnswerer user;
        Click(Form1->Button1);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString("請載入圖檔!!"));
    }

    void aDamagedFileIsReportedInTheUsersLanguage()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("damaged.bmp");
        std::ofstream(path.toStdString()) << "plain text, not a picture";
        QString open, cancel;
        ModalAnswerer user([&](QFileDialog& dialog) {
            auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
            open = buttons->button(QDialogButtonBox::Open)->text();
            cancel = buttons->button(QDialogButtonBox::Cancel)->text();
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(path);
            buttons->button(QDialogButtonBox::Open)->click();
        });
        Click(Form1->Button2);
        QCOMPARE(user.boxes.size(), 1);
        QVERIFY2(user.boxes[0].text.startsWith(path + ": " + Expected().notBmp), qPrintable(user.boxes[0].text));
        QVERIFY2(open.contains(Expected().open), qPrintable(open));
        QVERIFY2(cancel.contains(Expected().cancel), qPrintable(cancel));
    }
};

WINDOW_TEST_MAIN(LanguageTest)
#include "language_test.moc"
