// The real program on an X server of the test's own, driven as a user would.
// With BINARIZER_SCREENSHOT_DIR set, the captures are saved there as PNG.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "bmp_file.h"
#include "imaging/binarize.h"
#include "x11/x11window.h"
#include "x11/xserver.h"

namespace {

// How far the window's content is scrolled down: the rows of the picture
// that the left pane's top-left block shows.
int ScrolledBy(const QImage& shot, const TBitmap& picture)
{
    for (int v = 0; v <= 42; ++v) {
        bool same = true;
        for (int y = 0; y < 40 && same; ++y)
            for (int x = 0; x < 40 && same; ++x) {
                const std::uint8_t* p = picture.GetScanline(y + v) + 3 * x;
                same = shot.pixel(x, y) == qRgb(p[2], p[1], p[0]);
            }
        if (same)
            return v;
    }
    return -1;
}

// Window columns from 512 up to right show the right pane, rows from the
// content's scroll position v on.
bool ShowsInRightPane(const QImage& shot, const TBitmap& expected, int v, int right)
{
    for (int y = 0; y < 385 - v; ++y)
        for (int x = 512; x < right; ++x) {
            const std::uint8_t* p = expected.GetScanline(y + v) + 3 * (x - 512);
            if (shot.pixel(x, y) != qRgb(p[2], p[1], p[0])) {
                qWarning("window pixel %d,%d is not the binarized picture's", x, y);
                return false;
            }
        }
    return true;
}

void SaveScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("BINARIZER_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(image.save(folder + "/" + name));
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {"Xvfb", "xdotool", "xclip"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed; scripts/setup.sh installs it").arg(tool)));
        QVERIFY2(!server_.Display().isEmpty(), "Xvfb did not start");
    }

    void init()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server_.Display());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program_.setProcessEnvironment(environment);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(BINARIZER_PATH, {});
        QVERIFY(program_.waitForStarted(5000));
        window_ = x_.WaitForWindow("Form1", 20000);
        QVERIFY2(window_ != 0, "the window Form1 did not appear");
    }

    void cleanup()
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    void closingTheWindowEndsTheProgramWithZero()
    {
        QTest::qWait(500); // let the first paint finish
        const QImage shot = x_.Capture(window_);
        QCOMPARE(shot.size(), QSize(696, 490));
        SaveScreenshot(shot, "window.png");
        x_.Close(window_);
        QVERIFY(program_.waitForFinished(10000));
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program_.exitCode(), 0);
    }

    void loadAPictureAndDragTheThreshold()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("waves.bmp");
        const TBitmap picture = Waves(600, 420);
        WriteBmp(path.toStdString(), picture);

        // 讀取 sits at content 24..113 x 400..433; the window opens scrolled down a little.
        Xdo({"mousemove", "--window", Window(), "68", "410", "click", "1"});
        const unsigned long dialog = x_.WaitForWindow("Open", 10000);
        QVERIFY2(dialog != 0, "the file dialog did not open");
        QTest::qWait(300);
        Xdo({"type", "--delay", "20", path});
        for (int i = 0; i < 3 && x_.FindWindow("Open"); ++i) {
            Xdo({"key", "Return"}); // the first may only close the completer's list
            QTest::qWait(500);
        }
        QVERIFY2(!x_.FindWindow("Open"), "the file dialog did not close");
        QTRY_VERIFY_WITH_TIMEOUT(ScrolledBy(x_.Capture(window_), picture) >= 0, 5000);
        const int v = ScrolledBy(x_.Capture(window_), picture);

        // Drag the scroll bar's thumb from its left end (content 136..273 x 464..481) to the right.
        const QString barY = QString::number(464 + 8 - v);
        Xdo({"mousemove", "--window", Window(), "158", barY, "mousedown", "1"});
        for (const char* x : {"170", "185", "200", "206"}) {
            QTest::qWait(50);
            Xdo({"mousemove", "--window", Window(), x, barY});
        }
        Xdo({"mouseup", "1"});
        QTest::qWait(500);

        // Read the threshold box as a user would copy it (Edit1 at content 288..377 x 452..473).
        Xdo({"mousemove", "--window", Window(), "330", QString::number(452 + 10 - v), "click", "1"});
        Xdo({"key", "ctrl+a", "ctrl+c"});
        bool isNumber = false;
        int threshold = 0;
        for (int i = 0; i < 50 && !isNumber; ++i, QTest::qWait(100))
            threshold = Clipboard().toInt(&isNumber);
        QVERIFY2(isNumber && threshold > 0 && threshold <= 248, qPrintable("the box shows " + Clipboard()));

        Xdo({"key", "End"});

        // The right pane's visible pixels are the picture binarized at that threshold.
        const auto expected = BinarizeBitmap(picture, threshold);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsInRightPane(x_.Capture(window_), *expected, v, 660), 5000);

        // Made as large as the content, the window shows both panes whole.
        Xdo({"windowsize", Window(), "1025", "481"});
        QTRY_COMPARE_WITH_TIMEOUT(x_.Capture(window_).size(), QSize(1025, 481), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsInRightPane(x_.Capture(window_), *expected, 0, 1025), 5000);
        SaveScreenshot(x_.Capture(window_), "binarized.png");
        x_.Close(window_);
        QVERIFY(program_.waitForFinished(10000));
        QCOMPARE(program_.exitCode(), 0);
    }

private:
    QString Window() const { return QString::number(window_); }

    void Xdo(const QStringList& arguments) const
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server_.Display());
        xdotool.setProcessEnvironment(environment);
        xdotool.start("xdotool", arguments);
        QVERIFY(xdotool.waitForFinished(10000));
        QCOMPARE(xdotool.exitCode(), 0);
    }

    QString Clipboard() const
    {
        QProcess xclip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server_.Display());
        xclip.setProcessEnvironment(environment);
        xclip.start("xclip", {"-o", "-selection", "clipboard"});
        xclip.waitForFinished(5000);
        return QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
    }

    XServer server_;
    X11Display x_{server_.Display()};
    QProcess program_;
    unsigned long window_ = 0;
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "desktop_test.moc"
