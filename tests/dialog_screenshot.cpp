// Takes docs/dialog.png: the real program on an X server of its own, in
// Traditional Chinese, its picture dialog open on a folder of pictures with
// one of them highlighted and previewed. Run by scripts/screenshot.sh.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "bmp_file.h"
#include "x11/x11window.h"
#include "x11/xserver.h"

namespace {

bool Xdo(const QString& display, const QStringList& arguments)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start("xdotool", arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "dialog_screenshot: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return Fail("usage: dialog_screenshot <binarizer> <picture.png>");
    XServer server("1280x800x24");
    if (server.Display().isEmpty())
        return Fail("Xvfb did not start");
    X11Display x(server.Display());

    // A home of its own, whose Pictures folder the dialog opens in.
    QTemporaryDir home;
    const QString pictures = home.filePath("Pictures");
    QDir().mkpath(pictures);
    WriteBmp((pictures + "/dark noise.bmp").toStdString(), DarkNoise(320, 240, 3));
    WriteBmp((pictures + "/waves.bmp").toStdString(), Waves(800, 600));
    WriteBmp((pictures + "/ripples.bmp").toStdString(), Waves(200, 150));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(variable);
    environment.insert("LANG", "zh_TW.UTF-8");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("DISPLAY", server.Display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(argv[1], {});
    const unsigned long window = x.WaitForWindow("Form1", 20000);
    if (!window)
        return Fail("the window Form1 did not appear");

    // 讀取, at content 24..113 x 400..433 of the window scrolled down a little.
    Xdo(server.Display(), {"mousemove", "--window", QString::number(window), "68", "410", "click", "1"});
    const unsigned long dialog = x.WaitForWindow("開啟", 10000);
    if (!dialog)
        return Fail("the picture dialog did not open");
    QThread::msleep(800);
    // The list's third entry, waves.bmp, highlighted as a click does.
    Xdo(server.Display(), {"mousemove", "--window", QString::number(dialog), "260", "124", "click", "1"});
    QThread::msleep(800);
    const bool saved = x.Capture(dialog).save(argv[2]);
    program.kill();
    program.waitForFinished(5000);
    return saved ? 0 : Fail("the picture could not be saved");
}
