// The real program on an X server of the test's own, under a window manager
// or on the bare server, driven as a user would. With
// BINARIZER_SCREENSHOT_DIR set, the captures are saved there as PNG.
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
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

QProcessEnvironment ProgramEnvironment(const QString& display, const QString& scale = "1")
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_SCALE_FACTOR", scale);
    return environment;
}

void Xdo(const QString& display, const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(ProgramEnvironment(display));
    xdotool.start("xdotool", arguments);
    QVERIFY(xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
}

// The window's frame once the window manager has done with it.
QRect SettledFrame(const X11Display& x, unsigned long window)
{
    QRect frame;
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(100);
        const QRect now = x.Frame(window);
        if (now == frame && i >= 5)
            break;
        frame = now;
    }
    return frame;
}

// How far an empty window's content is scrolled down, and how high its
// visible part is, read from a capture at scale 1: the load button's top edge
// (content row 400) is the first row in its column that is not the
// background, and the window's own horizontal scroll bar ends the visible
// part below the panes.
std::pair<int, int> ScrollAndViewport(const QImage& shot)
{
    const QRgb background = shot.pixel(5, 5);
    int button = 0;
    while (button < shot.height() && shot.pixel(68, button) == background)
        ++button;
    int viewport = shot.height();
    while (viewport > 0 && shot.pixel(600, viewport - 1) != background)
        --viewport;
    return {400 - button, viewport};
}

// A progressive JPEG file of width x height pixels of many colours, written a
// row at a time, whose decoding takes a while: libjpeg reads every scan
// before the first row comes out.
bool WriteSlowJpeg(const QString& path, int width, int height)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg_simple_progression(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<JSAMPLE> row(std::size_t(3) * width);
    while (jpeg.next_scanline < jpeg.image_height) {
        const unsigned y = jpeg.next_scanline;
        for (unsigned x = 0; x < unsigned(width); ++x) {
            row[3 * x] = JSAMPLE(x * 7 + y * 3);
            row[3 * x + 1] = JSAMPLE(x ^ y);
            row[3 * x + 2] = JSAMPLE((x * y) >> 5);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return std::fclose(file) == 0;
}

// A desktop of the test's own: an X server with a screen of the given size,
// a window manager if asked for, and the program at a scale factor, given
// arguments (or another program that starts it).
class Desktop {
public:
    Desktop(const QString& screen, bool managed, const QString& scale, const QStringList& arguments = {},
            const QString& program = BINARIZER_PATH)
        : server_(screen), x_(server_.Display())
    {
        if (managed)
            manager_ = std::make_unique<WindowManager>(server_.Display());
        program_.setProcessEnvironment(ProgramEnvironment(server_.Display(), scale));
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(program, arguments);
        window_ = x_.WaitForWindow("Form1", 20000);
    }
    ~Desktop()
    {
        program_.kill();
        program_.waitForFinished(5000);
    }
    const X11Display& X() const { return x_; }
    unsigned long Window() const { return window_; }
    QProcess& Program() { return program_; }
    QString Display() const { return server_.Display(); }

private:
    XServer server_;
    X11Display x_;
    std::unique_ptr<WindowManager> manager_;
    QProcess program_;
    unsigned long window_ = 0;
};

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {"Xvfb", "xdotool", "xclip", "openbox"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed; scripts/setup.sh installs it").arg(tool)));
    }

    // The tests below share a desktop with the program on it, those whose
    // names end in _own bring up desktops of their own. A ctest run runs each
    // test in a process of its own, so each starts only what it needs.
    void init()
    {
        if (QByteArray(QTest::currentTestFunction()).endsWith("_own"))
            return;
        if (!server_) {
            server_ = std::make_unique<XServer>();
            QVERIFY2(!server_->Display().isEmpty(), "Xvfb did not start");
            manager_ = std::make_unique<WindowManager>(server_->Display());
            QVERIFY2(manager_->Running(), "openbox did not start");
            x_ = std::make_unique<X11Display>(server_->Display());
        }
        program_.setProcessEnvironment(ProgramEnvironment(server_->Display()));
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(BINARIZER_PATH, {});
        QVERIFY(program_.waitForStarted(5000));
        window_ = x_->WaitForWindow("Form1", 20000);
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
        QCOMPARE(SettledFrame(*x_, window_), QRect(249, 92, 696, 490));
        QTest::qWait(300); // let the first paint finish
        SaveScreenshot(x_->Capture(window_), "window.png");
        x_->Close(window_);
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

        ChooseInTheFileDialog(path);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(ScrolledBy(x_->Capture(window_), picture) >= 0, 5000);
        const int v = ScrolledBy(x_->Capture(window_), picture);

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
        QTRY_VERIFY_WITH_TIMEOUT(ShowsInRightPane(x_->Capture(window_), *expected, v, 660), 5000);

        // Made as large as the content, the window shows both panes whole.
        Xdo({"windowsize", Window(), "1025", "481"});
        QTRY_COMPARE_WITH_TIMEOUT(x_->Capture(window_).size(), QSize(1025, 481), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsInRightPane(x_->Capture(window_), *expected, 0, 1025), 5000);
        SaveScreenshot(x_->Capture(window_), "binarized.png");
        x_->Close(window_);
        QVERIFY(program_.waitForFinished(10000));
        QCOMPARE(program_.exitCode(), 0);
    }

    // At any scale the whole frame lies on the screen; at 1, where the
    // design fits, it is exactly where and as large as designed.
    void windowLiesOnTheScreen_own_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("managed");
        QTest::addColumn<QString>("scale");
        QTest::newRow("1") << "1600x1000x24" << true << "1";
        QTest::newRow("1.5") << "1600x1000x24" << true << "1.5";
        QTest::newRow("2") << "1600x1000x24" << true << "2";
        QTest::newRow("2, bare server") << "1600x1000x24" << false << "2";
        QTest::newRow("smaller than the window") << "640x400x24" << true << "1";
    }

    void windowLiesOnTheScreen_own()
    {
        QFETCH(QString, screen);
        QFETCH(bool, managed);
        QFETCH(QString, scale);
        const Desktop desktop(screen, managed, scale);
        QVERIFY2(desktop.Window() != 0, "the window Form1 did not appear");
        const QRect frame = SettledFrame(desktop.X(), desktop.Window());
        const QStringList size = screen.split('x');
        const QRect onScreen(0, 0, size[0].toInt(), size[1].toInt());
        qInfo("frame at %d,%d, %d x %d", frame.x(), frame.y(), frame.width(), frame.height());
        QVERIFY2(onScreen.contains(frame), "the frame reaches beyond the screen");
        if (scale == "1" && onScreen.width() == 1600)
            QCOMPARE(frame, QRect(249, 92, 696, 490));
        if (scale == "2" && managed) {
            QTest::qWait(300);
            SaveScreenshot(desktop.X().Capture(desktop.Window()), "window@2x.png");
        }
    }

    // Scrolled down as far as the content allows (the stored 42 is more),
    // with or without a window manager to frame the window.
    void opensScrolledAsFarAsTheContentAllows_own_data()
    {
        QTest::addColumn<bool>("managed");
        QTest::newRow("window manager") << true;
        QTest::newRow("bare server") << false;
    }

    void opensScrolledAsFarAsTheContentAllows_own()
    {
        QFETCH(bool, managed);
        const Desktop desktop("1600x1000x24", managed, "1");
        QVERIFY2(desktop.Window() != 0, "the window Form1 did not appear");
        SettledFrame(desktop.X(), desktop.Window());
        QTest::qWait(300);
        const auto [scrolled, viewport] = ScrollAndViewport(desktop.X().Capture(desktop.Window()));
        qInfo("scrolled by %d, %d rows visible", scrolled, viewport);
        QCOMPARE(scrolled, std::min(42, 481 - viewport));
    }

    // Closing the window during a long load cancels it and ends the program
    // with 0, whether the load's progress window shows by then or not yet.
    // (The time from the close to the end is printed.)
    void closingDuringALoadEndsTheProgram_own_data()
    {
        QTest::addColumn<bool>("progressWindow");
        QTest::newRow("before the progress window") << false;
        QTest::newRow("the progress window up") << true;
    }

    void closingDuringALoadEndsTheProgram_own()
    {
        QFETCH(bool, progressWindow);
        QTemporaryDir folder;
        const QString path = folder.filePath("large.jpg");
        QVERIFY(WriteSlowJpeg(path, 16384, 16384));
        Desktop desktop("1600x1000x24", true, "1", {path});
        QVERIFY2(desktop.Window() != 0, "the window Form1 did not appear");
        if (progressWindow)
            QVERIFY2(desktop.X().WaitForWindow("binarizer", 10000) != 0, "the progress window did not open");
        QVERIFY(desktop.Program().waitForStarted(5000));
        if (progressWindow)
            QVERIFY2(desktop.X().FindWindow("binarizer") != 0, "the load ended before the close");
        QElapsedTimer sinceClose;
        sinceClose.start();
        desktop.X().Close(desktop.Window());
        QVERIFY2(desktop.Program().waitForFinished(20000), "the program did not end");
        qInfo("ended %lld ms after the close", static_cast<long long>(sinceClose.elapsed()));
        QCOMPARE(desktop.Program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.Program().exitCode(), 0);
    }

    // A file named on the command line in bytes that are not UTF-8 opens:
    // the left pane shows it. Qt would pass such a name on as text, so a
    // shell makes the byte (printf's \351 is 0xE9).
    void aNameThatIsNotUtf8OpensFromTheCommandLine_own()
    {
        QTemporaryDir folder;
        const TBitmap picture = Waves(600, 420);
        const QByteArray file = QFile::encodeName(folder.path()) + "/caf\xE9.bmp";
        WriteBmp(file.toStdString(), picture);
        // QTemporaryDir cannot remove a name that is not UTF-8 (it takes it as text).
        const std::unique_ptr<const char, int (*)(const char*)> remove(file.constData(), ::unlink);
        const QString shell = "exec \"$0\" \"$(printf \"$1\")\"";
        Desktop desktop("1600x1000x24", true, "1", {"-c", shell, BINARIZER_PATH, folder.path() + "/caf\\351.bmp"},
                        "/bin/sh");
        QVERIFY2(desktop.Window() != 0, "the window Form1 did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(ScrolledBy(desktop.X().Capture(desktop.Window()), picture) >= 0, 10000);
        QVERIFY(!desktop.X().FindWindow("binarizer"));
    }

    // The notice box under the window manager: a modal dialog of the main
    // window, of a fixed size, that asks for no minimise or maximise button,
    // and lies on the screen. (openbox still draws a minimise button on every
    // dialog, and a greyed maximise one beside it: hints cannot remove them.)
    void noticeBoxIsADialog_own()
    {
        const Desktop desktop("1600x1000x24", true, "1");
        QVERIFY2(desktop.Window() != 0, "the window Form1 did not appear");
        SettledFrame(desktop.X(), desktop.Window());
        QProcess xdotool;
        xdotool.setProcessEnvironment(ProgramEnvironment(desktop.Display()));
        // 二值化 at content 24..113 x 448..481, the content scrolled to its end.
        xdotool.start("xdotool", {"mousemove", "--window", QString::number(desktop.Window()), "68", "440", "click", "1"});
        QVERIFY(xdotool.waitForFinished(10000));
        const X11Display& x = desktop.X();
        const unsigned long box = x.WaitForWindow("binarizer", 10000);
        QVERIFY2(box != 0, "the notice box did not open");
        const QRect frame = SettledFrame(x, box);
        qInfo("box frame at %d,%d, %d x %d", frame.x(), frame.y(), frame.width(), frame.height());
        QVERIFY(QRect(0, 0, 1600, 1000).contains(frame));

        QCOMPARE(x.Atoms(box, "_NET_WM_WINDOW_TYPE").value(0), "_NET_WM_WINDOW_TYPE_DIALOG");
        QCOMPARE(x.Numbers(box, "WM_TRANSIENT_FOR"), QList<unsigned long>{desktop.Window()});
        QVERIFY(x.Atoms(box, "_NET_WM_STATE").contains("_NET_WM_STATE_MODAL"));
        // Motif hints: flags, functions, decorations.
        const QList<unsigned long> motif = x.Numbers(box, "_MOTIF_WM_HINTS");
        QVERIFY(motif.size() >= 3);
        constexpr unsigned long kFunctions = 1, kDecorations = 2, kAll = 1;
        constexpr unsigned long kMinimizeFunction = 8, kMaximizeFunction = 16, kCloseFunction = 32;
        constexpr unsigned long kMinimizeButton = 32, kMaximizeButton = 64;
        QCOMPARE(motif[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
        QCOMPARE(motif[1] & (kAll | kMinimizeFunction | kMaximizeFunction | kCloseFunction), kCloseFunction);
        QCOMPARE(motif[2] & (kAll | kMinimizeButton | kMaximizeButton), 0ul);
        // WM_NORMAL_HINTS: flags, 4 unused, minimum width and height, maximum width and height.
        const QList<unsigned long> size = x.Numbers(box, "WM_NORMAL_HINTS");
        QVERIFY(size.size() >= 9);
        QCOMPARE(size.mid(5, 2), size.mid(7, 2));

        const QStringList actions = x.Atoms(box, "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY(actions.contains("_NET_WM_ACTION_CLOSE"));
        for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
            QVERIFY2(!actions.contains(action), action);
    }

    // A file that fails to load: the error box opens over the window, not
    // where the dialog was, although no window is active once the dialog has closed.
    void errorBoxOpensOverTheWindow()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("damaged.bmp");
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("plain text, not a picture");
        damaged.close();
        const QRect window = SettledFrame(*x_, window_);
        ChooseInTheFileDialog(path);
        if (QTest::currentTestFailed())
            return;
        const unsigned long box = x_->WaitForWindow("binarizer", 10000);
        QVERIFY2(box != 0, "the error box did not open");
        const QRect frame = SettledFrame(*x_, box);
        qInfo("window frame at %d,%d, %d x %d; box frame at %d,%d, %d x %d", window.x(), window.y(), window.width(),
              window.height(), frame.x(), frame.y(), frame.width(), frame.height());
        QVERIFY((frame.center() - window.center()).manhattanLength() <= 2);
        QCOMPARE(x_->Numbers(box, "WM_TRANSIENT_FOR"), QList<unsigned long>{window_});
    }

    // At any scale the file dialog's frame lies on the screen.
    void fileDialogLiesOnTheScreen_own_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::newRow("1") << "1";
        QTest::newRow("2") << "2";
    }

    void fileDialogLiesOnTheScreen_own()
    {
        QFETCH(QString, scale);
        const Desktop desktop("1600x1000x24", true, scale);
        QVERIFY2(desktop.Window() != 0, "the window Form1 did not appear");
        SettledFrame(desktop.X(), desktop.Window());
        // The first control (二值化) has the focus; the next is 讀取.
        ::Xdo(desktop.Display(), {"windowfocus", "--sync", QString::number(desktop.Window()), "key", "Tab", "space"});
        const unsigned long dialog = desktop.X().WaitForWindow("Open", 10000);
        QVERIFY2(dialog != 0, "the file dialog did not open");
        const QRect frame = SettledFrame(desktop.X(), dialog);
        qInfo("dialog frame at %d,%d, %d x %d", frame.x(), frame.y(), frame.width(), frame.height());
        QVERIFY(QRect(0, 0, 1600, 1000).contains(frame));
    }

private:
    QString Window() const { return QString::number(window_); }

    void Xdo(const QStringList& arguments) const { ::Xdo(server_->Display(), arguments); }

    // Opens the file dialog with 讀取 (at content 24..113 x 400..433; the
    // window opens scrolled down a little) and chooses path as a user would.
    void ChooseInTheFileDialog(const QString& path) const
    {
        QTest::qWait(300);
        const int opened = ScrollAndViewport(x_->Capture(window_)).first;
        Xdo({"mousemove", "--window", Window(), "68", QString::number(416 - opened), "click", "1"});
        QVERIFY2(x_->WaitForWindow("Open", 10000) != 0, "the file dialog did not open");
        QTest::qWait(300);
        Xdo({"type", "--delay", "20", path});
        for (int i = 0; i < 3 && x_->FindWindow("Open"); ++i) {
            Xdo({"key", "Return"}); // the first may only close the completer's list
            QTest::qWait(500);
        }
        QVERIFY2(!x_->FindWindow("Open"), "the file dialog did not close");
    }

    QString Clipboard() const
    {
        QProcess xclip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server_->Display());
        xclip.setProcessEnvironment(environment);
        xclip.start("xclip", {"-o", "-selection", "clipboard"});
        xclip.waitForFinished(5000);
        return QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<WindowManager> manager_;
    std::unique_ptr<X11Display> x_;
    QProcess program_;
    unsigned long window_ = 0;
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "desktop_test.moc"
