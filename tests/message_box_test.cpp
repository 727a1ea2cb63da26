// The notice and error boxes look like dialogs: their title shown whole, no
// minimise or maximise button, text wrapped within the screen, long paths
// without spaces included.
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "window/qtext.h"
#include "window_test.h"

namespace {

struct Seen {
    QString title;
    QString text;
    QSize size;
    Qt::WindowFlags flags;
    QRect textPlace;   // where the box draws its text
    int textHeight = 0; // what that text needs at that width
};

// Opens the box with show, looks at it and dismisses it.
Seen Look(const std::function<void()>& show)
{
    Seen seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<ApplicationBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer.stop();
        seen = {box->windowTitle(), box->Text(), box->size(), box->windowFlags(), {}, 0};
        if (QWidget* text = box->findChild<QWidget*>("boxText")) {
            seen.textPlace = text->geometry();
            seen.textHeight = text->heightForWidth(text->width());
        }
        box->Button()->click();
    });
    timer.start(10);
    show();
    return seen;
}

} // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void boxesAreDialogs_data()
    {
        const QString path = "/home/user/" + QString("picture-folder-").repeated(40) + "photo.bmp";
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("notice") << false << "請載入圖檔!!";
        QTest::newRow("error") << true << "photo.bmp: pixel data ends at byte 3000 of 217054";
        QTest::newRow("long path") << true << path + ": not a BMP file";
        QTest::newRow("long words") << true << QString("說明 ") + QString("x").repeated(3000);
    }

    void boxesAreDialogs()
    {
        QFETCH(bool, error);
        QFETCH(QString, text);
        const Seen seen = Look([&] {
            if (error)
                ShowException(Exception(ToAnsiString(text)));
            else
                ShowMessage(AnsiString(kLoadPictureNotice, kLoadPictureNoticeCodePage));
        });
        QCOMPARE(seen.title, QApplication::applicationName());
        QCOMPARE(seen.text, text);
        QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(seen.flags & Qt::WindowCloseButtonHint);
        // The title and a title bar's icon and close button fit.
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY2(seen.size.width() >= QFontMetrics(bold).horizontalAdvance(seen.title) + 64,
                 qPrintable(QString("the box is %1 wide").arg(seen.size.width())));
        QVERIFY(seen.size.width() <= QApplication::primaryScreen()->availableGeometry().width());
        // The whole text lies inside the box, wrapped to the room it has.
        QVERIFY(seen.textPlace.isValid());
        QVERIFY(seen.textPlace.right() < seen.size.width());
        QVERIFY(seen.textHeight <= seen.textPlace.height());
        QVERIFY(seen.textPlace.bottom() < seen.size.height());
    }
};

WINDOW_TEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
