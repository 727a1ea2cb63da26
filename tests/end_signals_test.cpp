// The signals to end reach the main thread's loop, each watcher hearing
// only what came while it was watching; one that comes while they are held
// back waits for the watcher, or ends the process if none comes.
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

#include "window/endsignals.h"

class EndSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void aSignalIsReportedOnTheLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void aSignalIsReportedOnTheLoop()
    {
        QFETCH(int, signal);
        EndSignals watcher;
        QSignalSpy received(&watcher, &EndSignals::Received);
        QCOMPARE(std::raise(signal), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][0].toInt(), signal);
    }

    // The socket outlives each watcher; what one left unread is not the next one's.
    void aLaterWatcherHearsOnlyItsOwnSignals()
    {
        {
            EndSignals first;
            QCOMPARE(std::raise(SIGTERM), 0);
        }
        EndSignals second;
        QSignalSpy received(&second, &EndSignals::Received);
        QTest::qWait(20);
        QCOMPARE(received.count(), 0);
        QCOMPARE(std::raise(SIGHUP), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][0].toInt(), SIGHUP);
    }

    // As at the program's start, before its application object exists.
    void aSignalHeldBeforeTheWatcherIsReportedOnceItWatches()
    {
        HoldEndSignals();
        QCOMPARE(std::raise(SIGINT), 0); // held, or this process would end here
        EndSignals watcher;
        QSignalSpy received(&watcher, &EndSignals::Received);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][0].toInt(), SIGINT);
        LetInEndSignals();
        QTest::qWait(20);
        QCOMPARE(received.count(), 1);
    }

    // A path that never watches (a start that fails early) is ended by a
    // held signal when the hold ends, as it would have been when it came.
    void aSignalHeldWithNoWatcherEndsTheProcessWhenTheHoldEnds()
    {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            HoldEndSignals();
            std::raise(SIGTERM);
            LetInEndSignals();
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status), "the child ended on its own");
        QCOMPARE(WTERMSIG(status), SIGTERM);
    }
};

QTEST_GUILESS_MAIN(EndSignalsTest)
#include "end_signals_test.moc"
