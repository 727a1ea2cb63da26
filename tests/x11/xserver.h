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

private:
    QProcess process_;
    QString display_;
};

