// The preview's worker: only the newest request is delivered, the one it
// replaces is cancelled, and a failure costs no more than its own preview.
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QTest>

#include "window/previewworker.h"

namespace {

// Decodes "slow" until it is cancelled, fails on "broken", and makes any
// other path at once; delivered collects what reaches the receiver.
class Fixture {
public:
    Fixture()
        : worker_(std::make_unique<PreviewWorker>(
              receiver_, [this](const QString& path, LoadProgress& progress) { return Decode(path, progress); },
              [this](const QString& path, const PreviewContent& content) {
                  delivered << path;
                  lines << content.lines;
              }))
    {
    }

    PreviewWorker& Worker() { return *worker_; }
    void Destroy() { worker_.reset(); }
    bool WaitForSlowStart() { return QTest::qWaitFor([this] { return slowStarted_.load(); }); }
    bool SlowCancelled() const { return slowCancelled_; }

    QStringList delivered;
    QStringList lines;

private:
    PreviewContent Decode(const QString& path, LoadProgress& progress)
    {
        if (path == "broken")
            throw std::runtime_error("broken");
        if (path == "slow") {
            slowStarted_ = true;
            try {
                for (;;) {
                    progress.Report(0, 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            } catch (const LoadCancelled&) {
                slowCancelled_ = true;
                throw;
            }
        }
        return {{}, {"figures of " + path}};
    }

    QObject receiver_;
    std::atomic<bool> slowStarted_{false};
    std::atomic<bool> slowCancelled_{false};
    std::unique_ptr<PreviewWorker> worker_;
};

} // namespace

class PreviewWorkerTest : public QObject {
    Q_OBJECT

private slots:
    void aNewRequestCancelsTheOneBeingDecoded()
    {
        Fixture f;
        f.Worker().Request("slow");
        QVERIFY(f.WaitForSlowStart());
        f.Worker().Request("small.bmp");
        QTRY_COMPARE(f.delivered, QStringList("small.bmp"));
        QVERIFY(f.SlowCancelled());
        QCOMPARE(f.lines, QStringList("figures of small.bmp"));
    }

    // Requests faster than the worker: what it made of the stale ones, if
    // anything, never reaches the receiver.
    void onlyTheNewestOfManyRequestsIsDelivered()
    {
        Fixture f;
        for (const char* path : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
            f.Worker().Request(path);
        QTRY_COMPARE(f.delivered, QStringList("d.bmp"));
        QTest::qWait(50);
        QCOMPARE(f.delivered, QStringList("d.bmp"));
    }

    void aFailureDeliversNothingAndTheWorkerGoesOn()
    {
        Fixture f;
        f.Worker().Request("broken");
        QTest::qWait(50);
        QCOMPARE(f.delivered, QStringList());
        f.Worker().Request("small.bmp");
        QTRY_COMPARE(f.delivered, QStringList("small.bmp"));
    }

    void droppedOrDestroyedWorkIsCancelled_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("dropped") << false;
        QTest::newRow("destroyed") << true;
    }

    void droppedOrDestroyedWorkIsCancelled()
    {
        QFETCH(bool, destroy);
        Fixture f;
        f.Worker().Request("slow");
        QVERIFY(f.WaitForSlowStart());
        if (destroy) {
            f.Destroy();
            QVERIFY(f.SlowCancelled()); // the thread was joined
        } else {
            f.Worker().Drop();
            QTRY_VERIFY(f.SlowCancelled());
        }
        QTest::qWait(20);
        QCOMPARE(f.delivered, QStringList());
    }
};

QTEST_GUILESS_MAIN(PreviewWorkerTest)
#include "preview_worker_test.moc"
