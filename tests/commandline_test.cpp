// The real program's command line: its options, and several files, in a
// child process on Qt's offscreen platform.
#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether the process has its handler for SIGTERM in place, which it has
// once its window runs.
bool Runs(const QProcess& process)
{
    // A process that isn't running has id 0, and /proc/0/status does not exist, so the open fails
    // and the answer is false.
    QFile status(QString("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // SigCgt is a hexadecimal mask of the caught signals, with signal n at bit n - 1. SIGTERM is
    // 15, so its bit is 1 << 14: a line ending in 4000 gives true, one ending in 0000 false. Text
    // that does not parse gives 0, hence false.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1));
    return false;
}

} // namespace

// The tests share one QProcess, started afresh for each data row through Run or directly. Its
// environment and working directory, set once in initTestCase, carry over from one start to the
// next, so a test that changes them must put them back.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        // Qt's complaint about a missing runtime folder would be a line of its own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tests compare standard error byte for byte, so a single extra line would fail them.
        // QTemporaryDir makes the folder accessible to its owner alone, as Qt wants a runtime
        // folder to be.
        environment.insert("XDG_RUNTIME_DIR", folder_.path());
        program_.setProcessEnvironment(environment);
        // Lets the tests name a.bmp without a path.
        program_.setWorkingDirectory(folder_.path());
        QFile picture(QDir(folder_.path()).filePath("a.bmp"));
        QVERIFY(picture.open(QIODevice::WriteOnly)); // what it holds does not matter here
    }

    // Runs after every data row, also after a failed check has left the test function early with
    // the program still up. A QProcess that is still running cannot be started again for the next
    // row.
    void cleanup()
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    void optionsPrintAndEnd_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errors");
        const QByteArray version = "binarizer " BINARIZER_VERSION "\n";
        // Begins with a space because it follows the complaint on the same line.
        const QByteArray usage = " Usage: binarizer [--help] [--version] [FILE]\n";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QByteArray();
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QByteArray();
        QTest::newRow("Qt's own option before it") << QStringList{"-platform", "offscreen", "--version"} << 0 << version
                                                   << QByteArray();
        QTest::newRow("an option of no one's") << QStringList{"--bogus"} << 2 << QByteArray()
                                               << "binarizer: Unknown option 'bogus'." + usage;
        QTest::newRow("an option of no one's beside a file") << QStringList{"a.bmp", "-x"} << 2 << QByteArray()
                                                             << "binarizer: Unknown option 'x'." + usage;
    }

    void optionsPrintAndEnd()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        Run(arguments);
        QCOMPARE(program_.exitCode(), exitCode);
        QCOMPARE(program_.readAllStandardOutput(), output);
        QCOMPARE(program_.readAllStandardError(), errors);
    }

    void helpNamesTheOptionsAndTheFile_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
    }

    void helpNamesTheOptionsAndTheFile()
    {
        QFETCH(QString, option);
        Run({option});
        QCOMPARE(program_.exitCode(), 0);
        const QByteArray help = program_.readAllStandardOutput();
        // Only these pieces are checked, so the wording of the help can change freely.
        QVERIFY2(help.startsWith("Usage: ") && help.contains("[FILE]") && help.contains("--version"), help.constData());
        QCOMPARE(program_.readAllStandardError(), QByteArray());
    }

    // The argument's name is in the user's language, as the rest of --help is.
    void helpNamesTheFileInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("English") << "C.UTF-8" << QByteArray("FILE");
        QTest::newRow("Traditional Chinese") << "zh_TW.UTF-8" << QByteArray("檔案");
    }

    void helpNamesTheFileInTheUsersLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QByteArray, file);
        // Kept to be restored right after the run and ahead of the checks, since a failing check
        // returns at once and would leave the changed language to later tests.
        const QProcessEnvironment before = program_.processEnvironment();
        QProcessEnvironment environment = before;
        // Each of these takes precedence over LANG, so one inherited from the tester's session
        // would hide the language under test.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(name);
        environment.insert("LANG", lang);
        program_.setProcessEnvironment(environment);
        Run({"--help"});
        program_.setProcessEnvironment(before);
        const QByteArray help = program_.readAllStandardOutput();
        // The name must appear twice: closing the usage line, as in " [FILE]", and indented by two
        // spaces in the list of arguments.
        QVERIFY2(help.contains(" [" + file + "]\n") && help.contains("\n  " + file + " "), help.constData());
        // A translated help must not keep the English name anywhere; the English row passes by the
        // first condition.
        QVERIFY2(file == "FILE" || !help.contains("FILE"), help.constData());
    }

    // Outside a desktop session the options answer as in one; only a start
    // that would open the window says there is no display.
    void withoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("outputStart");
        QTest::addColumn<QByteArray>("errors");
        const QByteArray version = "binarizer " BINARIZER_VERSION "\n";
        const QByteArray noDisplay =
            "binarizer: no display: start it from a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QByteArray();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: ") << QByteArray();
        // The xcb platform cannot start without a display, so exit code 0 here shows that the
        // version is printed without it.
        QTest::newRow("Qt's own option before it") << QStringList{"-platform", "xcb", "--version"} << 0 << version
                                                   << QByteArray();
        QTest::newRow("Qt's own option with no platform after it")
            << QStringList{"--version", "-platform"} << 0 << version << QByteArray();
        QTest::newRow("an option of no one's")
            << QStringList{"--bogus"} << 2 << QByteArray()
            << QByteArray("binarizer: Unknown option 'bogus'. Usage: binarizer [--help] [--version] [FILE]\n");
        QTest::newRow("a file") << QStringList{"a.bmp"} << 1 << QByteArray() << noDisplay;
        QTest::newRow("nothing") << QStringList{} << 1 << QByteArray() << noDisplay;
    }

    void withoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, outputStart);
        QFETCH(QByteArray, errors);
        QProcessEnvironment environment = program_.processEnvironment();
        // With QT_QPA_PLATFORM left in, a platform such as offscreen could open the window with no
        // display at all.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        // A process of its own leaves the shared one's environment alone. cleanup does not see it,
        // but QProcess's destructor kills it if it still runs.
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder_.path());
        program.start(BINARIZER_PATH, arguments);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QByteArray output = program.readAllStandardOutput();
        // Every output starts with an empty prefix, so an empty outputStart is compared exactly
        // and means that nothing may be printed.
        if (outputStart.isEmpty())
            QCOMPARE(output, QByteArray());
        else
            QVERIFY2(output.startsWith(outputStart), output.constData());
        QCOMPARE(program.readAllStandardError(), errors);
    }

    // The window opens with the first; the rest are named in one line.
    void ofSeveralFilesTheRestAreIgnored()
    {
        // Only a.bmp exists in the folder. The name with a space is one list element and reaches
        // the program as one argument, with no quoting.
        program_.start(BINARIZER_PATH, {"a.bmp", "b.bmp", "c d.bmp"});
        QVERIFY(program_.waitForStarted(5000));
        // Sent before the handler is in place, SIGTERM would end the process by its default
        // action, and there would be no exit code 0 to check.
        QTRY_VERIFY_WITH_TIMEOUT(Runs(program_), 20000);
        QCOMPARE(::kill(static_cast<pid_t>(program_.processId()), SIGTERM), 0);
        QVERIFY(program_.waitForFinished(10000));
        QCOMPARE(program_.exitCode(), 0);
        const QByteArray errors = program_.readAllStandardError();
        QVERIFY2(errors.startsWith("binarizer: opens one picture at a time; ignored: b.bmp c d.bmp\n"),
                 errors.constData());
    }

private:
    // Waits for the program to end by itself and rejects a crash, after which the exit code would
    // mean nothing. The output stays buffered in program_ for the caller to read. A failed check
    // returns from Run alone, and the caller's own checks still follow.
    void Run(const QStringList& arguments)
    {
        program_.start(BINARIZER_PATH, arguments);
        QVERIFY(program_.waitForFinished(20000));
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
    }

    // Declared before program_ and so destroyed after it: the process is gone before its working
    // directory is removed.
    QTemporaryDir folder_;
    QProcess program_;
};

// Guiless gives the test a QCoreApplication, so it needs no display itself; only the child process
// opens a window.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "commandline_test.moc"
