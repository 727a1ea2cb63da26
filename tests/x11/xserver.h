#pragma once

#include <QProcess>
#include <QString>

// An Xvfb of the test's own, on a display number it picks itself, ended
// with the object.
class XServer {
public:
    explicit XServer(const QString& screen = "1280x1024x24")
    {
        // -displayfd picks a free display number and writes it to our stdout.
        process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        if (process_.waitForStarted(5000) && process_.waitForReadyRead(10000))
            display_ = ":" + QString::fromLatin1(process_.readLine()).trimmed();
    }
    ~XServer()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString Display() const { return display_; }
    qint64 ProcessId() const { return process_.processId(); }

private:
    QProcess process_;
    QString display_;
};


// A window manager (openbox) on a test's X server, framing and placing
// windows as a desktop does; ended with the object.
class WindowManager {
public:
    explicit WindowManager(const QString& display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start("openbox", {"--sm-disable"});
        // openbox takes the screen within a moment of starting; a window mapped
        // before that would go unframed.
        if (process_.waitForStarted(5000))
            process_.waitForFinished(700);
    }
    ~WindowManager()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool Running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};
