#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

// A Weston of the test's own on its headless backend, listening in a
// runtime folder of its own, ended with the object. Environment() is what
// a Wayland client needs to reach it.
class Weston {
public:
    Weston()
    {
        // A runtime folder must be the user's alone (0700), as a session's is.
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", folder_.path());
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("DISPLAY");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start("weston", {"--backend=headless-backend.so", "--socket=" + Socket, "--idle-time=0",
                                  "--no-config", "--log=" + LogPath()});
        // Clients may connect once the socket is there: the compositor accepts them from its loop.
        const QDeadlineTimer deadline(10000);
        while (process_.state() != QProcess::NotRunning && !deadline.hasExpired() &&
               !QFileInfo::exists(folder_.filePath(Socket)))
            QThread::msleep(20);
        started_ = QFileInfo::exists(folder_.filePath(Socket));
    }
    ~Weston()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }

    bool Started() const { return started_; }
    QString Log() const
    {
        QFile log(LogPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", folder_.path());
        environment.insert("WAYLAND_DISPLAY", Socket);
        environment.remove("DISPLAY");
        return environment;
    }

private:
    static inline const QString Socket = "wayland-test";
    QString LogPath() const { return folder_.filePath("weston.log"); }

    QTemporaryDir folder_;
    QProcess process_;
    bool started_ = false;
};
