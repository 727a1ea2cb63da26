// The real program in a desktop session and outside one. On an X server and
// a Wayland compositor of the test's own, each signal by which a desktop, a
// logout or a terminal asks a program to end closes the window and ends the
// program with 0; started with no display at all, it says why in one line
// and ends with 1.
#include <csignal>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "wayland/weston.h"
#include "x11/x11window.h"
#include "x11/xserver.h"

Q_DECLARE_METATYPE(QProcessEnvironment)

namespace {

QByteArray NoDisplay(const QByteArray& why)
{
    return "binarizer: no display: start it from a desktop session (" + why + ")\n";
}

// Whether the process has its handlers for SIGTERM, SIGHUP and SIGINT in
// place, read from the kernel's mask of the signals it catches.
bool CatchesEndSignals(const QProcess& process)
{
    QFile status(QString("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
            const qulonglong wanted = 1ull << (SIGTERM - 1) | 1ull << (SIGHUP - 1) | 1ull << (SIGINT - 1);
            return (caught & wanted) == wanted;
        }
    return false;
}

// An environment with nothing in it but the sanitizers' settings, which a
// sanitized build needs to read its leak suppressions.
QProcessEnvironment Empty()
{
    const QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment empty;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (all.contains(name))
            empty.insert(name, all.value(name));
    return empty;
}

QProcessEnvironment With(QProcessEnvironment environment, const QString& name, const QString& value)
{
    environment.insert(name, value);
    return environment;
}

bool HasWaylandPlatform()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so");
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            server_ = std::make_unique<XServer>();
            QVERIFY2(!server_->Display().isEmpty(), "Xvfb did not start");
            x_ = std::make_unique<X11Display>(server_->Display());
        }
        if (!QStandardPaths::findExecutable("weston").isEmpty() && HasWaylandPlatform()) {
            weston_ = std::make_unique<Weston>();
            QVERIFY2(weston_->Started(), qPrintable("weston did not start:\n" + weston_->Log()));
        }
        connect(&program_, &QProcess::readyReadStandardError, this,
                [this] { errors_ += program_.readAllStandardError(); });
    }

    void init() { errors_.clear(); }

    void cleanup()
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
        program_.setChildProcessModifier({});
    }

    void aSignalToEndClosesTheWindowAndEndsWithZero_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<int>("signal");
        for (const char* desktop : {"x11", "wayland"}) {
            QTest::addRow("%s, SIGTERM (logout, kill)", desktop) << desktop << SIGTERM;
            QTest::addRow("%s, SIGHUP (terminal closed)", desktop) << desktop << SIGHUP;
            QTest::addRow("%s, SIGINT (Ctrl+C)", desktop) << desktop << SIGINT;
        }
    }

    void aSignalToEndClosesTheWindowAndEndsWithZero()
    {
        QFETCH(QString, desktop);
        QFETCH(int, signal);
        if (const QString missing = Missing(desktop); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        if (desktop == "x11")
            StartOnX11();
        else
            StartOnWayland();
        if (!QTest::currentTestFailed())
            EndWith(signal);
    }

    // A signal that comes while the program starts, before its handler is
    // in place, waits for it and is handled as any later one. Its first line
    // holds the signals back; here they are held from before it, as if one
    // came the moment the program started, however fast this test sends it.
    void aSignalAtTheStartIsHandledOnceTheProgramCan_data() { aSignalToEndClosesTheWindowAndEndsWithZero_data(); }

    void aSignalAtTheStartIsHandledOnceTheProgramCan()
    {
        QFETCH(QString, desktop);
        QFETCH(int, signal);
        if (const QString missing = Missing(desktop); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        program_.setChildProcessModifier([] {
            sigset_t held;
            sigemptyset(&held);
            for (const int end : {SIGTERM, SIGHUP, SIGINT})
                sigaddset(&held, end);
            ::sigprocmask(SIG_BLOCK, &held, nullptr);
        });
        if (desktop == "x11")
            LaunchOnX11();
        else
            LaunchOnWayland();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(::kill(static_cast<pid_t>(program_.processId()), signal), 0);
        ExpectEndWithZero();
    }

    // The notice "please load a picture" is open over the window: it is
    // dismissed as the user would, and the window closes after it.
    void aSignalDismissesAnOpenBoxFirst()
    {
        if (const QString missing = Missing("x11") + Missing("xdotool"); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        StartOnX11();
        if (QTest::currentTestFailed())
            return;
        // The binarize button, at content 24..113 x 448..481; the window opens scrolled down a little.
        QProcess xdotool;
        xdotool.setProcessEnvironment(With(QProcessEnvironment::systemEnvironment(), "DISPLAY", server_->Display()));
        xdotool.start("xdotool", {"mousemove", "--window", QString::number(window_), "68", "455", "click", "1"});
        QVERIFY(xdotool.waitForFinished(10000));
        QVERIFY2(x_->WaitForWindow("binarizer", 10000) != 0, "the notice did not open");
        EndWith(SIGTERM);
    }

    // A file named on the command line is loaded once the window shows; one
    // that cannot be read opens the box that names it, over the window.
    void aFileOnTheCommandLineThatCannotBeReadOpensTheBox()
    {
        if (const QString missing = Missing("x11"); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        StartOnX11({"/nonexistent/picture.bmp"});
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(x_->WaitForWindow("binarizer", 10000) != 0, "the box did not open");
        EndWith(SIGTERM);
    }

    // Started where no display answers: the same one line, whether none is
    // named or the one named is not there, and the status 1 of a failed start.
    void startedWithoutADisplay_data()
    {
        QTest::addColumn<QProcessEnvironment>("environment");
        QTest::addColumn<QByteArray>("says"); // empty: the program runs
        const QString platform = "QT_QPA_PLATFORM";
        const QByteArray noneSet = NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
        QTest::newRow("nothing set: Qt's own choice") << Empty() << noneSet;
        QTest::newRow("X asked for") << With(Empty(), platform, "xcb") << noneSet;
        QTest::newRow("Wayland asked for") << With(Empty(), platform, "wayland") << noneSet;
        QTest::newRow("Wayland, else X") << With(Empty(), platform, "wayland;xcb") << noneSet;
        QTest::newRow("offscreen") << With(Empty(), platform, "offscreen") << QByteArray();
        QTest::newRow("minimal") << With(Empty(), platform, "minimal") << QByteArray();
        QTest::newRow("Wayland, else offscreen") << With(Empty(), platform, "wayland;offscreen") << QByteArray();
        const QProcessEnvironment noServer = With(Empty(), "DISPLAY", ":199");
        QTest::newRow("an X display with no server")
            << noServer << NoDisplay("no display server answers at DISPLAY=:199");
        const QProcessEnvironment noSocket =
            With(With(Empty(), "WAYLAND_DISPLAY", "wayland-none"), "XDG_RUNTIME_DIR", QDir::tempPath());
        QTest::newRow("a Wayland socket that is not there")
            << noSocket << NoDisplay("no display server answers at WAYLAND_DISPLAY=wayland-none");
        QTest::newRow("neither there")
            << With(noSocket, "DISPLAY", ":199")
            << NoDisplay("no display server answers at DISPLAY=:199, WAYLAND_DISPLAY=wayland-none");
        QTest::newRow("Wayland asked for, X named")
            << With(noServer, platform, "wayland") << NoDisplay("no display server answers at WAYLAND_DISPLAY=\"\"");
    }

    void startedWithoutADisplay()
    {
        QFETCH(QProcessEnvironment, environment);
        QFETCH(QByteArray, says);
        program_.setProcessEnvironment(environment);
        program_.start(BINARIZER_PATH, {});
        QVERIFY(program_.waitForStarted(5000));
        if (!says.isEmpty()) {
            QVERIFY(program_.waitForFinished(10000));
            errors_ += program_.readAllStandardError();
            QCOMPARE(errors_, says);
            QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program_.exitCode(), 1);
        } else {
            // A platform that draws without a display runs the program as usual.
            QTRY_VERIFY_WITH_TIMEOUT(CatchesEndSignals(program_), 20000);
            EndWith(SIGTERM);
            QVERIFY2(!errors_.contains("no display"), errors_.constData());
        }
    }

    // An X server that takes the connection and never answers (stopped here)
    // is no display either: the same line after a while, and not a hang.
    void anXServerThatDoesNotAnswerIsNoDisplay()
    {
        if (const QString missing = Missing("x11"); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const XServer stopped;
        QVERIFY2(!stopped.Display().isEmpty(), "Xvfb did not start");
        const pid_t server = static_cast<pid_t>(stopped.ProcessId());
        QCOMPARE(::kill(server, SIGSTOP), 0);
        program_.setProcessEnvironment(With(With(Empty(), "DISPLAY", stopped.Display()), "QT_QPA_PLATFORM", "xcb"));
        program_.start(BINARIZER_PATH, {});
        const bool ended = program_.waitForFinished(30000);
        ::kill(server, SIGCONT);
        QVERIFY2(ended, "the program waits for the server");
        errors_ += program_.readAllStandardError();
        QCOMPARE(errors_, NoDisplay("no display server answers at DISPLAY=" + stopped.Display().toUtf8()));
        QCOMPARE(program_.exitCode(), 1);
    }

private:
    // What a test needs and this machine lacks, empty when nothing.
    QString Missing(const QString& what) const
    {
        const QString install = " is not installed; scripts/setup.sh installs it";
        if (what == "x11")
            return server_ ? QString() : "Xvfb" + install;
        if (what == "wayland") {
            if (QStandardPaths::findExecutable("weston").isEmpty())
                return "weston" + install;
            return HasWaylandPlatform() ? QString() : "Qt's Wayland platform (qt6-wayland)" + install;
        }
        return QStandardPaths::findExecutable(what).isEmpty() ? what + install : QString();
    }

    void StartOnX11(const QStringList& arguments = {})
    {
        LaunchOnX11(arguments);
        window_ = x_->WaitForWindow("Form1", 20000);
        QVERIFY2(window_ != 0, "the window Form1 did not appear");
    }

    void LaunchOnX11(const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server_->Display());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("WAYLAND_DISPLAY");
        program_.setProcessEnvironment(environment);
        program_.start(BINARIZER_PATH, arguments);
        QVERIFY(program_.waitForStarted(5000));
    }

    // The window is seen through the program's own log of the protocol:
    // a toplevel titled Form1 that has drawn its first frame.
    void StartOnWayland()
    {
        LaunchOnWayland();
        const auto shown = [this] {
            const qsizetype titled = errors_.indexOf("xdg_toplevel@");
            const qsizetype title = errors_.indexOf(".set_title(\"Form1\")", titled);
            return titled >= 0 && title >= 0 && errors_.indexOf(".attach(wl_buffer@", title) >= 0;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(shown(), "the window Form1 did not appear", 20000);
    }

    void LaunchOnWayland()
    {
        QProcessEnvironment environment = weston_->Environment();
        environment.insert("QT_QPA_PLATFORM", "wayland");
        environment.insert("WAYLAND_DEBUG", "1");
        // Mesa leaks from a driver it has unloaded by the end; only the slow
        // unwinder follows such a stack back to Mesa, which the suppressions name.
        if (environment.contains("ASAN_OPTIONS"))
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
        program_.setProcessEnvironment(environment);
        program_.start(BINARIZER_PATH, {});
        QVERIFY(program_.waitForStarted(5000));
    }

    // Sends the signal once the program catches it, and waits for the end.
    void EndWith(int signal)
    {
        QTRY_VERIFY_WITH_TIMEOUT(CatchesEndSignals(program_), 10000);
        QCOMPARE(::kill(static_cast<pid_t>(program_.processId()), signal), 0);
        ExpectEndWithZero();
    }

    void ExpectEndWithZero()
    {
        QVERIFY2(program_.waitForFinished(20000), "the program did not end");
        errors_ += program_.readAllStandardError();
        // What the program said before a crash tells its cause.
        QVERIFY2(program_.exitStatus() == QProcess::NormalExit,
                 qPrintable(QString("ended by signal %1 after saying:\n").arg(program_.exitCode()) +
                            QString::fromLocal8Bit(errors_.right(4000))));
        QVERIFY2(program_.exitCode() == 0, errors_.right(4000).constData());
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<X11Display> x_;
    std::unique_ptr<Weston> weston_;
    QProcess program_;
    QByteArray errors_;
    unsigned long window_ = 0;
};

QTEST_GUILESS_MAIN(SessionTest)
#include "session_test.moc"
