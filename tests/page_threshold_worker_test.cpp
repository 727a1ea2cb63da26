// The page threshold's worker: only the newest request's result is
// delivered, requests replaced before they begin never run, OK's wait gets
// the newest at once, and the kernels' threads serve the worker and the
// window's thread alike.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QTest>

#include "app/pagethresholdworker.h"
#include "bmp_file.h"
#include "core/exception.h"
#include "imaging/binarize.h"

namespace {

// A picture of width x 1 at one level: which request made it shows in its width.
TBitmap Made(int width)
{
    TBitmap bitmap;
    bitmap.SetSize(width, 1);
    return bitmap;
}

// A worker whose deliveries are collected (by the width of their result),
// and whose work can be held until released.
class Fixture {
public:
    Fixture()
        : worker_(std::make_unique<PageThresholdWorker>([this](unsigned generation, const TBitmap& result) {
              generations << generation;
              widths << result.GetWidth();
          }))
    {
    }

    PageThresholdWorker& Worker() { return *worker_; }
    void Destroy() { worker_.reset(); }

    // Work that makes Made(width), once released when held.
    PageThresholdWorker::Work Making(int width, bool held = false)
    {
        return [this, width, held] {
            ++runs;
            started = true;
            while (held && !released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Made(width);
        };
    }

    QList<unsigned> generations;
    QList<int> widths;
    std::atomic<int> runs{0};
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};

private:
    std::unique_ptr<PageThresholdWorker> worker_;
};

} // namespace

class PageThresholdWorkerTest : public QObject {
    Q_OBJECT

private slots:
    // The first is under way while four more come: the three between are
    // never begun, and the first, stale once done, is never delivered.
    void onlyTheNewestIsDelivered()
    {
        Fixture fixture;
        fixture.Worker().Request(fixture.Making(1, true));
        QVERIFY(QTest::qWaitFor([&] { return fixture.started.load(); }));
        unsigned newest = 0;
        for (int width = 2; width <= 5; ++width)
            newest = fixture.Worker().Request(fixture.Making(width));
        fixture.released = true;
        QTRY_COMPARE(fixture.widths, QList<int>{5});
        QTest::qWait(20);
        QCOMPARE(fixture.widths, QList<int>{5});
        QCOMPARE(fixture.generations, QList<unsigned>{newest});
        QCOMPARE(fixture.runs.load(), 2);
        QVERIFY(!fixture.Worker().Waiting());
    }

    // Finish waits for the newest and delivers it there and then; nothing
    // comes after it.
    void finishDeliversTheNewestAtOnce()
    {
        Fixture fixture;
        fixture.Worker().Request(fixture.Making(1, true));
        QVERIFY(QTest::qWaitFor([&] { return fixture.started.load(); }));
        fixture.Worker().Request(fixture.Making(2));
        QVERIFY(fixture.Worker().Waiting());
        fixture.released = true;
        fixture.Worker().Finish();
        QCOMPARE(fixture.widths, QList<int>{2});
        QVERIFY(!fixture.Worker().Waiting());
        QTest::qWait(20);
        QCOMPARE(fixture.widths, QList<int>{2});
        fixture.Worker().Finish(); // nothing waits: returns at once
    }

    void aFailureIsRaisedWhereTheResultIsTaken()
    {
        Fixture fixture;
        fixture.Worker().Request([]() -> TBitmap { throw Exception("no memory for it"); });
        try {
            fixture.Worker().Finish();
            QFAIL("nothing raised");
        } catch (const Exception& e) {
            QCOMPARE(e.Message().Bytes(), std::string("no memory for it"));
        }
        QVERIFY(fixture.widths.isEmpty());
    }

    void aDroppedRequestIsNeverDelivered()
    {
        Fixture fixture;
        fixture.Worker().Request(fixture.Making(1));
        fixture.Worker().Drop();
        QVERIFY(!fixture.Worker().Waiting());
        fixture.Worker().Finish();
        QTest::qWait(30);
        QVERIFY(fixture.widths.isEmpty());
    }

    // The worker goes while its work is under way: it waits for the work,
    // and nothing is delivered, then or later.
    void goingWhileWorking()
    {
        Fixture fixture;
        fixture.Worker().Request(fixture.Making(1, true));
        QVERIFY(QTest::qWaitFor([&] { return fixture.started.load(); }));
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            fixture.released = true;
        });
        fixture.Destroy();
        release.join();
        QTest::qWait(20);
        QVERIFY(fixture.widths.isEmpty());
    }

    // The worker's binarizations share the kernels' threads with the
    // window's own, each a picture large enough for several threads.
    void theKernelsServeBothThreads()
    {
        const TBitmap picture = Waves(1600, 1200);
        TBitmap delivered;
        PageThresholdWorker worker([&](unsigned, const TBitmap& result) { delivered = result; });
        for (int threshold = 90; threshold < 94; ++threshold) {
            worker.Request([&picture, threshold] { return *BinarizeBitmap(picture, threshold); });
            const std::unique_ptr<TBitmap> here = BinarizeBitmap(picture, threshold);
            worker.Finish();
            QVERIFY(SamePixels(delivered, *here));
        }
    }
};

QTEST_GUILESS_MAIN(PageThresholdWorkerTest)
#include "page_threshold_worker_test.moc"
