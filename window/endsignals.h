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
// replaced come back with its end. Once its handler is in place, it lets in
// the signals that HoldEndSignals held back, on the thread that makes it.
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

// Called first thing in main: the signals to end are held back (blocked)
// on this thread, and on every thread started from it meanwhile, so that
// one that comes before the first EndSignals waits for its handler rather
// than ending the program by its default action.
void HoldEndSignals();

// Called last in main, for a path that never made an EndSignals: a signal
// held until then ends the program as it would have when it came.
void LetInEndSignals();
