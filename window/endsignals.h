#pragma once

#include <array>
#include <memory>

#include <QObject>

#include <signal.h>

class QSocketNotifier;

// The signals by which a desktop, a logout or a terminal ask a program to
// end (SIGTERM, SIGHUP, SIGINT), caught while this object exists and
// reported on the main thread by Received. The handler only writes the
// signal's number into a socket that the event loop watches, about all a
// signal handler may do safely. One object at a time; the handlers it
// replaced come back with its end.
class EndSignals : public QObject {
    Q_OBJECT

public:
    // Throws Exception when the socket cannot be made.
    EndSignals();
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    static constexpr std::array<int, 3> Signals{SIGTERM, SIGHUP, SIGINT};

signals:
    void Received(int signal);

private:
    void Read();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, Signals.size()> previous_{};
};
