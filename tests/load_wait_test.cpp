// A load decodes on a thread of its own: the window paints meanwhile and
// takes no input, the wait cursor and then the progress window come after
// their delays, and a cancel, a close, a signal or a failure each end the
// load as the user expects. The loads here go through a reader of the test's
// own, which reports half its work done and then waits to be let go, and
// once through the program's own reader over a big file.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <thread>

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/panepicture.h"
#include "bmp_file.h"
#include "formats/bmp/bmp.h"
#include "window/events.h"
#include "window/formreader.h"
#include "window/qtext.h"
#include "window_test.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::hours kNever{1};

enum class Outcome { Picture, Failure, NoMemory };

class SlowReader {
public:
    static inline std::atomic<bool> started{false};
    static inline std::atomic<bool> letGo{false};
    static inline std::atomic<bool> cancelled{false};

    static void Prepare(Outcome outcome)
    {
        started = letGo = cancelled = false;
        outcome_ = outcome;
    }

    static TBitmap Read(ByteSource&, std::string_view fileName, const PictureCheck& check)
    {
        started = true;
        try {
            for (; !letGo; std::this_thread::sleep_for(1ms))
                check.Progress(500, 1000);
        } catch (const LoadCancelled&) {
            cancelled = true;
            throw;
        }
        if (outcome_ == Outcome::Failure)
            throw Exception(AnsiString(std::string(fileName) + ": its pixel data ends at byte 3000 of 217054"));
        if (outcome_ == Outcome::NoMemory)
            throw std::bad_alloc();
        return Decoded();
    }

    static TBitmap Decoded() { return DarkNoise(7, 5, 3); }

private:
    static inline Outcome outcome_ = Outcome::Picture;
};

// A source that counts the bytes read from it.
class CountedBytes final : public ByteSource {
public:
    CountedBytes(ByteSource& source, std::uint64_t& read) : source_(source), read_(read) {}

    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override
    {
        return Counted(source_.ReadAt(offset, buffer));
    }
    std::size_t ReadScattered(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) override
    {
        return Counted(source_.ReadScattered(offset, pieces));
    }

private:
    std::size_t Counted(std::size_t read)
    {
        read_ += read;
        return read;
    }

    ByteSource& source_;
    std::uint64_t& read_;
};

// The program's own reader, over a real file. It starts once the user has
// cancelled, so that whatever the machine's speed the cancel is there
// before the first rows are read: a reader that reports between its batches
// stops after the first of them.
class ReaderAfterTheCancel {
public:
    static inline std::atomic<bool> userCancelled{false};
    static inline std::atomic<bool> cancelled{false};
    static inline std::uint64_t bytesRead = 0; // by the decoding thread, read once the load is over

    static void Prepare() { userCancelled = cancelled = false, bytesRead = 0; }

    static TBitmap Read(ByteSource& source, std::string_view fileName, const PictureCheck& check)
    {
        for (int i = 0; i < 10000 && !userCancelled; ++i)
            std::this_thread::sleep_for(1ms);
        CountedBytes counted(source, bytesRead);
        try {
            return ReadBmp(counted, fileName, check);
        } catch (const LoadCancelled&) {
            cancelled = true;
            throw;
        }
    }
};

// A picture that loads as the panes' do, on a worker with the signs of a
// long load after delays over owner's window.
class WorkerPicture : public TPicture {
public:
    WorkerPicture(Reader reader, QWidget* owner, const LoadSignDelays& delays) : TPicture(reader)
    {
        LoadOnWorker(*this, owner, delays);
    }
};

// Spins the event loop until done holds; what follows checks the outcome.
template <class Done>
void WaitUntil(Done done)
{
    (void)QTest::qWaitFor(done, 5000);
}

bool WaitCursorShows()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

QProgressDialog* ShownProgressWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QProgressDialog*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

const char* const kProbeDescription = R"({"name": "Probe", "class": "TProbeForm",
    "properties": {"Caption": "Probe", "Width": 200, "Height": 100},
    "components": [{"name": "Button1", "class": "TButton",
                    "properties": {"Width": 80, "Height": 30, "OnClick": "Button1Click"}}]})";

const char* const kChildOption = "--load-until-a-signal";

// The program's start, with a load of the slow reader's that runs until a
// signal to end comes; with "window", the load's progress window is up by then.
int LoadUntilASignal(int argc, char* argv[], bool withWindow)
{
    TApplication application(argc, argv);
    application.Initialize();
    application.CreateForm<TForm1>(Form1);
    SlowReader::Prepare(Outcome::Picture);
    const LoadSignDelays delays{0ms, withWindow ? 0ms : std::chrono::milliseconds(kNever)};
    WorkerPicture picture(SlowReader::Read, Form1->Image1->GetWidget(), delays);
    QTimer::singleShot(0, [&] { CallHandler([&] { picture.LoadFromFile(argv[0]); }); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (SlowReader::started && (!withWindow || ShownProgressWindow())) {
            poll.stop();
            std::puts("loading");
            std::fflush(stdout);
        }
    });
    poll.start(5);
    application.Run();
    std::puts(SlowReader::cancelled ? "cancelled" : "not cancelled");
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class LoadWaitTest : public MainFormTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        WriteBmp(File().toStdString(), DarkNoise(4, 4, 1));
        // The tests close the main window; the program would end there.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void theWindowPaintsAndTakesNoInputDuringALoad()
    {
        WorkerPicture picture(SlowReader::Read, Form1->Image1->GetWidget(), {kNever, kNever});
        int paints = 0;
        PaintCounter counter(Form1->Image2->GetWidget(), paints);
        ModalAnswerer user;
        Load(picture, Outcome::Picture, [&] {
            Form1->Image2->GetWidget()->update();
            WaitUntil([&] { return paints > 0; });
            QTest::mouseClick(Form1->Button1->GetWidget(), Qt::LeftButton);
            QTest::keyClick(Form1->ScrollBar1->GetWidget(), Qt::Key_Right);
        });
        QVERIFY(paints > 0);
        QCOMPARE(Form1->Edit1->GetText(), AnsiString("Edit1"));
        QCOMPARE(Form1->ScrollBar1->GetPosition(), 0);
        QVERIFY(user.boxes.isEmpty());
        QVERIFY(SamePixels(picture.GetBitmap(), SlowReader::Decoded()));

        // The window takes input again once the load is done.
        QTest::keyClick(Form1->ScrollBar1->GetWidget(), Qt::Key_Right);
        QCOMPARE(Form1->ScrollBar1->GetPosition(), 1);
    }

    void theSignsOfALongLoadComeAfterTheirDelays_data()
    {
        QTest::addColumn<bool>("cursorDue");
        QTest::addColumn<bool>("windowDue");
        QTest::newRow("neither due yet") << false << false;
        QTest::newRow("the wait cursor due") << true << false;
        QTest::newRow("both due") << true << true;
    }

    void theSignsOfALongLoadComeAfterTheirDelays()
    {
        QFETCH(bool, cursorDue);
        QFETCH(bool, windowDue);
        const LoadSignDelays delays{cursorDue ? 0ms : kNever, windowDue ? 0ms : kNever};
        WorkerPicture picture(SlowReader::Read, Form1->Image1->GetWidget(), delays);
        bool cursor = false;
        QProgressDialog* window = nullptr;
        QString text;
        int permille = 0;
        Load(picture, Outcome::Picture, [&] {
            if (cursorDue && !windowDue)
                WaitUntil(WaitCursorShows);
            if (windowDue && QTest::qWaitFor([&] { return (window = ShownProgressWindow()) != nullptr; })) {
                text = window->findChild<QLabel*>()->text();
                WaitUntil([&] { return (permille = window->findChild<QProgressBar*>()->value()) == 500; });
            }
            QTest::qWait(20);
            cursor = WaitCursorShows();
            window = ShownProgressWindow();
        });
        // Over the progress window the cursor is the normal one: it waits for the user.
        QCOMPARE(cursor, cursorDue && !windowDue);
        QCOMPARE(window != nullptr, windowDue);
        if (windowDue) {
            QCOMPARE(text, "Loading slow.bmp");
            QCOMPARE(permille, 500);
        }
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!ShownProgressWindow());
    }

    void aCancelledLoadKeepsThePictureAndShowsNoBox_data()
    {
        QTest::addColumn<std::function<void(QProgressDialog&)>>("cancel");
        QTest::newRow("Cancel") << std::function<void(QProgressDialog&)>([](QProgressDialog& window) {
            window.findChild<QPushButton*>()->click();
        });
        QTest::newRow("Escape") << std::function<void(QProgressDialog&)>([](QProgressDialog& window) {
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        QTest::newRow("the window closed") << std::function<void(QProgressDialog&)>([](QProgressDialog& window) {
            window.close();
        });
    }

    void aCancelledLoadKeepsThePictureAndShowsNoBox()
    {
        QFETCH(std::function<void(QProgressDialog&)>, cancel);
        WorkerPicture picture(SlowReader::Read, Form1->Image1->GetWidget(), {0ms, 0ms});
        picture.Assign(DarkNoise(3, 2, 9));
        int changes = 0;
        picture.OnChange = [&] { ++changes; };
        ModalAnswerer user;
        Load(picture, Outcome::Picture, [&] {
            if (QTest::qWaitFor([] { return ShownProgressWindow() != nullptr; }))
                cancel(*ShownProgressWindow());
            WaitUntil([] { return SlowReader::cancelled.load(); });
        });
        QVERIFY(SlowReader::cancelled);
        QVERIFY(SamePixels(picture.GetBitmap(), DarkNoise(3, 2, 9)));
        QCOMPARE(changes, 0);
        QVERIFY(user.boxes.isEmpty());
        QVERIFY(!ShownProgressWindow());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The main form's panes load so too, with the signs' own delays: the
    // progress window is up within the reader's wait. (Were the load on the
    // window's thread, it would wait for the reader, which gives up after a while.)
    void theFormsPaneLoadsOnAWorker()
    {
        TPicture& picture = *Form1->Image1->GetPicture();
        picture.SetReader(SlowReader::Read);
        std::jthread giveUp([](std::stop_token stop) {
            for (int i = 0; i < 3000 && !stop.stop_requested(); ++i)
                std::this_thread::sleep_for(1ms);
            SlowReader::letGo = true;
        });
        bool windowShown = false;
        Load(picture, Outcome::Picture, [&] {
            windowShown = QTest::qWaitFor([] { return ShownProgressWindow() != nullptr; }, 2000);
        });
        QVERIFY(windowShown);
        QVERIFY(SamePixels(picture.GetBitmap(), SlowReader::Decoded()));
    }

    // A big file of the program's own reader, cancelled as soon as the
    // progress window shows: the reader stops within its first rows (a whole
    // read is 192 MB), the picture stays and no box opens.
    void aCancelledLoadOfARealFileStopsTheReader()
    {
        const QString path = folder_.filePath("big.bmp");
        const std::uint64_t size = WriteBlackBmp(path.toStdString(), 8000, 8000);
        WorkerPicture picture(ReaderAfterTheCancel::Read, Form1->Image1->GetWidget(), {0ms, 0ms});
        picture.Assign(DarkNoise(3, 2, 9));
        ReaderAfterTheCancel::Prepare();
        ModalAnswerer user;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, this, [&] {
            if (QProgressDialog* window = ShownProgressWindow(); window && !ReaderAfterTheCancel::userCancelled) {
                window->findChild<QPushButton*>()->click();
                ReaderAfterTheCancel::userCancelled = true;
            }
        });
        cancel.start(5);
        CallHandler([&] { picture.LoadFromFile(ToAnsiString(path)); });
        QVERIFY(ReaderAfterTheCancel::userCancelled);
        QVERIFY(ReaderAfterTheCancel::cancelled);
        QVERIFY2(ReaderAfterTheCancel::bytesRead < size / 2,
                 qPrintable(QString("%1 of %2 bytes read").arg(ReaderAfterTheCancel::bytesRead).arg(size)));
        QVERIFY(SamePixels(picture.GetBitmap(), DarkNoise(3, 2, 9)));
        QVERIFY(user.boxes.isEmpty());
        QVERIFY(!ShownProgressWindow());
        QFile::remove(path);
    }

    // Before any sign has shown: the window stays until the load has
    // stopped and closes after it.
    void closingTheWindowCancelsTheLoadThenCloses()
    {
        WorkerPicture picture(SlowReader::Read, Form1->Image1->GetWidget(), {kNever, kNever});
        ModalAnswerer user;
        bool closedAtOnce = true;
        bool openWhileCancelling = false;
        Load(picture, Outcome::Failure, [&] {
            closedAtOnce = Form1->GetWindow()->close();
            WaitUntil([] { return SlowReader::cancelled.load(); });
            openWhileCancelling = Form1->GetWindow()->isVisible();
        });
        QVERIFY(!closedAtOnce);
        QVERIFY(openWhileCancelling);
        QVERIFY(SlowReader::cancelled);
        QTRY_VERIFY(!Form1->GetWindow()->isVisible());
        QVERIFY(picture.Empty());
        QVERIFY(user.boxes.isEmpty());
    }

    // Made on the decoding thread, the failure reaches the event dispatch
    // as a handler's own does.
    void aFailingLoadRaisesThroughTheEventDispatch_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("decoded") << Outcome::Picture << QStringList();
        QTest::newRow("Exception") << Outcome::Failure
                                   << QStringList(File() + ": its pixel data ends at byte 3000 of 217054");
        QTest::newRow("no memory") << Outcome::NoMemory << QStringList("");
    }

    void aFailingLoadRaisesThroughTheEventDispatch()
    {
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, boxes);
        TProbeForm form(Application);
        ReadFormDescription(form, kProbeDescription, "probe");
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.GetWindow()));
        WorkerPicture picture(SlowReader::Read, form.GetWindow(), {0ms, kNever});
        picture.Assign(DarkNoise(3, 2, 9));
        form.onClick = [&] { picture.LoadFromFile(ToAnsiString(File())); };
        SlowReader::Prepare(outcome);
        SlowReader::letGo = true;
        ModalAnswerer user;
        QTest::mouseClick(form.Button1->GetWidget(), Qt::LeftButton);
        QStringList shown;
        for (const ModalAnswerer::Box& box : user.boxes) {
            shown.append(box.text);
            QVERIFY(!box.overrideCursor);
        }
        QCOMPARE(shown, boxes);
        QVERIFY(SamePixels(picture.GetBitmap(), boxes.isEmpty() ? SlowReader::Decoded() : DarkNoise(3, 2, 9)));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void aSignalDuringALoadEndsTheProgramWithZero_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("withWindow");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGTERM, the progress window up") << SIGTERM << true;
    }

    void aSignalDuringALoadEndsTheProgramWithZero()
    {
        QFETCH(int, signal);
        QFETCH(bool, withWindow);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {kChildOption, withWindow ? "window" : "no window"});
        QVERIFY(child.waitForStarted(5000));
        QByteArray output;
        QVERIFY(QTest::qWaitFor([&] {
            output += child.readAllStandardOutput();
            return output.contains("loading\n") || child.state() == QProcess::NotRunning;
        }, 20000));
        QVERIFY2(output.contains("loading\n"), child.readAllStandardError().constData());
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signal), 0);
        QVERIFY2(child.waitForFinished(10000), "the program did not end");
        output += child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().right(4000).constData());
        QVERIFY(output.endsWith("cancelled\n") && !output.contains("not cancelled"));
    }

private:
    // Counts the paints of a widget.
    class PaintCounter : public QObject {
    public:
        PaintCounter(QWidget* widget, int& paints) : paints_(paints) { widget->installEventFilter(this); }

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints_;
            return false;
        }

    private:
        int& paints_;
    };

    // Loads the test's file into picture inside the event dispatch's guard,
    // as a handler does; once the reader has started, runs during from within the
    // load's wait, then lets the reader go on to outcome.
    void Load(TPicture& picture, Outcome outcome, const std::function<void()>& during)
    {
        SlowReader::Prepare(outcome);
        QTimer timer;
        bool ran = false;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (ran || !SlowReader::started)
                return;
            ran = true;
            during();
            SlowReader::letGo = true;
        });
        timer.start(5);
        CallHandler([&] { picture.LoadFromFile(ToAnsiString(File())); });
        QVERIFY(ran);
    }

    QString File() const { return folder_.filePath("slow.bmp"); }

    QTemporaryDir folder_;
};

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0)
        return LoadUntilASignal(argc, argv, std::strcmp(argv[2], "window") == 0);
    TApplication application(argc, argv);
    application.Initialize();
    LoadWaitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "load_wait_test.moc"
