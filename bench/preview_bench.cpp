// The file dialog's preview of a 66 MB 24-bit BMP file, the largest it
// decodes, highlighted in turn with another: how long the dialog's thread
// works at a highlight and for each event until the preview is there (which
// should stay under 50 ms, as the decoding runs on the preview's own
// thread), and how long the preview takes to come. The thread's own
// processor time is counted, so that a machine busy with other work does not
// count as the dialog's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include <QApplication>
#include <QTemporaryDir>

#include "app/preview.h"
#include "bmp_file.h"

namespace {

// 4700 x 4700 pixels, just under the preview's limit.
const QTemporaryDir& Folder()
{
    static const QTemporaryDir folder = [] {
        QTemporaryDir made;
        const TBitmap picture = Waves(4700, 4700);
        for (const char* name : {"a.bmp", "b.bmp"})
            WriteBmp(made.filePath(name).toStdString(), picture);
        return made;
    }();
    return folder;
}

double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest the thread works at one go: for the call, or for one event.
template <class Work>
double Held(Work work)
{
    const double start = ThreadMilliseconds();
    work();
    return ThreadMilliseconds() - start;
}

void Highlight(benchmark::State& state)
{
    PicturePreview preview;
    preview.show();
    bool shown = false;
    QObject::connect(&preview, &PicturePreview::Shown, [&] { shown = true; });
    const QString paths[] = {Folder().filePath("a.bmp"), Folder().filePath("b.bmp")};
    double longest = 0;
    int next = 0;
    for (auto _ : state) {
        shown = false;
        longest = std::max(longest, Held([&] { preview.Show(paths[next ^= 1]); }));
        while (!shown)
            longest = std::max(longest, Held([] { QApplication::processEvents(QEventLoop::WaitForMoreEvents); }));
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(Highlight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
