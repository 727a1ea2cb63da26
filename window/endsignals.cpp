#include "window/endsignals.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include <QSocketNotifier>

#include <pthread.h>

#include <sys/socket.h>
#include <unistd.h>

#include "core/exception.h"
#include "core/translate.h"

namespace {

// The handler writes into [0], the event loop reads [1]. Made once and never
// closed, so that a handler still running on another thread while the
// object ends never writes into a closed socket, nor into a file that has
// taken its number since.
int endSocket[2] = {-1, -1};
bool watching = false;

extern "C" void WriteEndSignal(int signal)
{
    const int savedErrno = errno;
    const char number = static_cast<char>(signal);
    // A full socket already holds a request to end; one more adds nothing.
    [[maybe_unused]] const ssize_t written = ::write(endSocket[0], &number, 1);
    errno = savedErrno;
}

// Blocks or unblocks the signals to end on the calling thread.
void MaskEndSignals(int how)
{
    sigset_t ends;
    sigemptyset(&ends);
    for (const int signal : EndSignals::Signals)
        sigaddset(&ends, signal);
    ::pthread_sigmask(how, &ends, nullptr);
}

void OpenEndSocket()
{
    if (endSocket[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, endSocket) != 0) {
        const int error = errno;
        // Not caught, a held signal ends the program as it did before it was held.
        MaskEndSignals(SIG_UNBLOCK);
        throw Exception(AnsiString(Format(_("the signals to end cannot be watched: %s"), std::strerror(error))));
    }
}

} // namespace

EndSignals::EndSignals()
{
    assert(!watching && "one EndSignals at a time");
    OpenEndSocket();
    // What an earlier object left unread was its to act on.
    char stale[16];
    while (::read(endSocket[1], stale, sizeof stale) > 0) {
    }
    watching = true;
    notifier_ = std::make_unique<QSocketNotifier>(endSocket[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndSignals::Read);

    struct sigaction action {};
    action.sa_handler = WriteEndSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, a system call that the signal interrupts goes on as if none came.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signals.size(); ++i)
        ::sigaction(Signals[i], &action, &previous_[i]);
    // One that came while they were held is handled now, as any later one.
    MaskEndSignals(SIG_UNBLOCK);
}

EndSignals::~EndSignals()
{
    for (std::size_t i = 0; i < Signals.size(); ++i)
        ::sigaction(Signals[i], &previous_[i], nullptr);
    notifier_.reset();
    watching = false;
}

void EndSignals::Read()
{
    char numbers[16];
    ssize_t count;
    while ((count = ::read(endSocket[1], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit Received(numbers[i]);
}

void HoldEndSignals()
{
    MaskEndSignals(SIG_BLOCK);
}

void LetInEndSignals()
{
    MaskEndSignals(SIG_UNBLOCK);
}
