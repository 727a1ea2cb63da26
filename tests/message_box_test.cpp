// The notice and error boxes look like dialogs: their title shown whole, no
// minimise or maximise button, text wrapped within the screen, long paths
// without spaces included; a screen reader reads their text as the alert's.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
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
    QRect frame;       // the box's frame on the screen
    QWidget* owner = nullptr;
    QAccessible::Role role = QAccessible::NoRole; // what a screen reader meets
    QStringList spoken; // the accessible texts it reads of the box
};

QStringList AccessibleTexts(QWidget* box)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QStringList texts;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        texts << accessible->text(kind);
    return texts;
}

// Opens the box with show, looks at it and dismisses it.
Seen Look(const std::function<void()>& show)
{
    Seen seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer.stop();
        seen = {box->windowTitle(), ReadText(*box), box->size(), box->windowFlags(), {}, 0, box->frameGeometry(),
                box->parentWidget(), QAccessible::queryAccessibleInterface(box)->role(), AccessibleTexts(box)};
        if (auto* text = box->findChild<QLabel*>("qt_msgbox_label")) {
            seen.textPlace = text->geometry();
            seen.textHeight = text->heightForWidth(text->width());
        }
        box->button(QMessageBox::Ok)->click();
    });
    timer.start(10);
    show();
    return seen;
}

} // namespace

class MessageBoxTest : public MainFormTest {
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
        QVERIFY(QApplication::primaryScreen()->availableGeometry().contains(seen.frame));
        // An alert whose text is the message, breaks and all, as Qt gives it.
        QVERIFY2(seen.role == QAccessible::AlertMessage || seen.role == QAccessible::Dialog,
                 qPrintable(QString("the box's role is %1").arg(seen.role)));
        QVERIFY2(std::any_of(seen.spoken.begin(), seen.spoken.end(),
                             [&](QString spoken) { return spoken.remove(QChar(0x200B)) == text; }),
                 qPrintable(seen.spoken.join(" | ")));
    }

    // Over the main window whatever has the focus: the window itself,
    // another window, or none (as right after the file dialog closes).
    void boxesOpenOverTheMainWindow_data()
    {
        QTest::addColumn<QString>("active");
        QTest::newRow("the main window") << "main";
        QTest::newRow("another window") << "other";
        QTest::newRow("none") << "none";
    }

    void boxesOpenOverTheMainWindow()
    {
        QFETCH(QString, active);
        QWidget* window = Form1->GetWindow();
        window->move(40, 30);
        QWidget other;
        other.setGeometry(900, 600, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QApplication::setActiveWindow(active == "main" ? window : active == "other" ? &other : nullptr);
        const Seen seen = Look([] { ShowException(Exception("photo.bmp: not a BMP file")); });
        QCOMPARE(seen.owner, window);
        QVERIFY2((seen.frame.center() - window->frameGeometry().center()).manhattanLength() <= 2,
                 qPrintable(QString("the box's middle is at %1, %2").arg(seen.frame.center().x()).arg(seen.frame.center().y())));
    }
};

WINDOW_TEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
