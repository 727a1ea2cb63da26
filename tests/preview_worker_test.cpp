// The preview's worker: only the newest request is delivered, the one it
// replaces is cancelled, and a failure costs no more than its own preview;
// with the preview's own decoding, a stale one stops within its first rows.
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/preview.h"
#include "app/previewworker.h"
#include "bmp_file.h"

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

// The bytes the calling thread has read from files so far.
std::uint64_t BytesReadByThisThread()
{
    QFile io("/proc/thread-self/io");
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toULongLong();
    return 0;
}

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
    // The preview's own decoding of real files: one of a big file, gone
    // stale, stops within its first rows (a whole read is 63 MB), and the
    // new highlight's preview comes. The stale one starts once the highlight
    // has moved, so that the cancel is there before its rows whatever the
    // machine's speed.
    void aStaleDecodeOfABigFileStopsEarly()
    {
        QTemporaryDir folder;
        const QString big = folder.filePath("big.bmp"), small = folder.filePath("small.bmp");
        const std::uint64_t size = WriteBlackBmp(big.toStdString(), 4600, 4600);
        WriteBmp(small.toStdString(), DarkNoise(4, 3, 1));
        QObject receiver;
        QStringList delivered;
        QList<QSize> pictures;
        std::atomic<bool> bigStarted{false}, bigCancelled{false};
        std::atomic<std::uint64_t> bigRead{0};
        PreviewWorker worker(
            receiver,
            [&](const QString& path, LoadProgress& progress) {
                if (path != big)
                    return PreviewOf(path, progress);
                bigStarted = true;
                for (int i = 0; i < 10000 && !progress.Cancelled(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::uint64_t before = BytesReadByThisThread();
                try {
                    return PreviewOf(path, progress);
                } catch (const LoadCancelled&) {
                    bigCancelled = true;
                    bigRead = BytesReadByThisThread() - before;
                    throw;
                }
            },
            [&](const QString& path, const PreviewContent& content) {
                delivered << path;
                pictures << content.picture.size();
            });
        worker.Request(big);
        QVERIFY(QTest::qWaitFor([&] { return bigStarted.load(); }));
        worker.Request(small);
        QTRY_COMPARE(delivered, QStringList(small));
        QCOMPARE(pictures, QList<QSize>{QSize(4, 3)});
        QVERIFY(bigCancelled);
        QVERIFY2(bigRead < size / 2, qPrintable(QString("%1 of %2 bytes read").arg(bigRead.load()).arg(size)));
    }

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
