// The signals to end reach the main thread's loop, each watcher hearing
// only what came while it was watching.
#include <csignal>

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
};

QTEST_GUILESS_MAIN(EndSignalsTest)
#include "end_signals_test.moc"
