// The real program on an X server of the test's own, driven as a user would.
// With BINARIZER_SCREENSHOT_DIR set, the captures are saved there as PNG.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "x11/x11window.h"

namespace {

class XServer {
public:
    XServer()
    {
        // -displayfd picks a free display number and writes it to our stdout.
        process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (process_.waitForStarted(5000) && process_.waitForReadyRead(10000))
            display_ = ":" + QString::fromLatin1(process_.readLine()).trimmed();
    }
    ~XServer()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString Display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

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
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("Xvfb is not installed");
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

private:
    XServer server_;
    X11Display x_{server_.Display()};
    QProcess program_;
    unsigned long window_ = 0;
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "desktop_test.moc"
