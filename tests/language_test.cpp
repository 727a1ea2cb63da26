// The program as it speaks under the locale the test is run in (ctest runs it
// under zh_TW.UTF-8 and under C): its messages and Qt's own texts in that
// language, the window's fixed texts the same under both.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <memory>

#include "app/Unit1.h"
#include "app/panemenu.h"
#include "app/progresswindow.h"
#include "app/resultactions.h"
#include "core/loadprogress.h"
#include "window/qtext.h"
#include "window_test.h"

namespace {

struct Language {
    QString damaged;      // the reader's message about a file cut short, after the file's name
    QString open, cancel; // the file dialog's buttons, from Qt's translations
    QStringList menu;     // the panes' context menu, "" for its separator
    QStringList accessible; // the left pane's, the bar's and the box's names and descriptions for screen readers
};

// What a user of the locale the test runs under reads.
Language Expected()
{
    if (qEnvironmentVariable("LANG").startsWith("zh"))
        return {"檔案已損壞：檔案只到第 58 位元組，像素資料卻應到第 68 位元組", "開啟", "取消",
                {"複製結果", "結果另存新檔…", "自動臨界值", "頁面臨界值…", "", "縮小至窗格", "實際大小", "放大", "縮小", "",
                 "直方圖"},
                {"原圖", "載入的圖檔", "二值化臨界", "選擇二值化的臨界值，0 到 248", "臨界值", "以數字顯示二值化臨界"}};
    return {"the file is damaged: it ends at byte 58, but its pixel data would end at byte 68", "&Open", "Cancel",
            {"Copy result", "Save result as…", "Automatic threshold", "Page threshold…", "", "Fit in pane", "Actual size",
             "Zoom in", "Zoom out", "", "Histogram"},
            {"Loaded picture", "The picture loaded", "Binarization threshold",
             "Chooses the binarization threshold, 0 to 248", "Threshold value",
             "Shows the binarization threshold as a number"}};
}

// A 2 x 2 picture of 24 bits per pixel whose pixel data stops after 4 of its 14
// bytes; the fields left out are 0.
constexpr std::array<char, 58> kCutShort{
    'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,     // file header: the file's size, where the pixels start
    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, // info header: its size, 2 x 2, 1 plane, 24 bits
};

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

    // Screen readers hear the controls' names and descriptions in the user's
    // language, as the panes' hints are; the buttons' captions stay.
    void accessibleTextsAreInTheUsersLanguage()
    {
        QStringList texts;
        for (TControl* control : {static_cast<TControl*>(Form1->Image1), static_cast<TControl*>(Form1->ScrollBar1),
                                  static_cast<TControl*>(Form1->Edit1)})
            texts << control->GetWidget()->accessibleName() << control->GetWidget()->accessibleDescription();
        QCOMPARE(texts, Expected().accessible);
    }

    void aDamagedFileIsReportedInTheUsersLanguage()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("damaged.bmp");
        std::ofstream(path.toStdString(), std::ios::binary).write(kCutShort.data(), kCutShort.size());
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
        QCOMPARE(user.boxes[0].text, path + ": " + Expected().damaged);
        QVERIFY2(open.contains(Expected().open), qPrintable(open));
        QVERIFY2(cancel.contains(Expected().cancel), qPrintable(cancel));
    }

    void aLongLoadsCancelIsInTheUsersLanguage()
    {
        LoadProgress progress;
        const std::unique_ptr<QProgressDialog> dialog(ShowLoadProgress("photo.bmp", progress, Form1->GetWindow()));
        const QString cancel = dialog->findChild<QPushButton*>()->text();
        QVERIFY2(cancel.contains(Expected().cancel), qPrintable(cancel));
    }

    void thePanesMenuIsInTheUsersLanguage()
    {
        QStringList items;
        for (const QAction* item : Form1->GetResultActions()->GetMenu().GetMenu()->actions())
            items << item->text().section('\t', 0, 0); // the text before the shortcut
        QCOMPARE(items, Expected().menu);
    }
};

WINDOW_TEST_MAIN(LanguageTest)
#include "language_test.moc"
