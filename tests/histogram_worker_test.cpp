// The histogram's worker: a big picture is counted off the window's thread
// and only the newest picture's counts are delivered; a small one is
// counted at once; a worker that goes while it counts delivers nothing.
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "app/histogramworker.h"
#include "bmp_file.h"

namespace {

// A worker whose deliveries are collected.
class Fixture {
public:
    Fixture() : worker_(std::make_unique<HistogramWorker>([this](const LumaHistogram& counts) { delivered.push_back(counts); })) {}

    HistogramWorker& Worker() { return *worker_; }
    void Drop() { worker_.reset(); }

    std::vector<LumaHistogram> delivered;

private:
    std::unique_ptr<HistogramWorker> worker_;
};

const TBitmap& Big(unsigned seed)
{
    static const TBitmap pictures[] = {DarkNoise(1500, 800, 1), DarkNoise(1400, 900, 2)};
    return pictures[seed];
}

} // namespace

class HistogramWorkerTest : public QObject {
    Q_OBJECT

private slots:
    void aSmallPictureIsCountedAtOnce()
    {
        Fixture fixture;
        const TBitmap small = DarkNoise(40, 30, 3);
        fixture.Worker().Count(small);
        QVERIFY(!fixture.Worker().Waiting());
        QCOMPARE(fixture.delivered.size(), 1u);
        QVERIFY(fixture.delivered[0] == HistogramOfLumaReference(small));
    }

    void onlyTheNewestBigPictureIsDelivered()
    {
        Fixture fixture;
        fixture.Worker().Count(Big(0));
        QVERIFY(fixture.Worker().Waiting());
        QVERIFY(fixture.delivered.empty()); // counted on the worker's thread
        fixture.Worker().Count(Big(1));
        QTRY_VERIFY(!fixture.Worker().Waiting());
        QTest::qWait(20);
        QCOMPARE(fixture.delivered.size(), 1u);
        QVERIFY(fixture.delivered[0] == HistogramOfLumaReference(Big(1)));
        // A small picture after a big one: the big one's counts come too late.
        fixture.Worker().Count(Big(0));
        fixture.Worker().Count(TBitmap());
        QTest::qWait(50);
        QCOMPARE(fixture.delivered.size(), 2u);
        QVERIFY(fixture.delivered[1] == LumaHistogram{});
    }

    void aWorkerThatGoesWhileCountingDeliversNothing()
    {
        Fixture fixture;
        fixture.Worker().Count(Big(0));
        fixture.Drop();
        QTest::qWait(50);
        QVERIFY(fixture.delivered.empty());
    }
};

QTEST_GUILESS_MAIN(HistogramWorkerTest)
#include "histogram_worker_test.moc"
