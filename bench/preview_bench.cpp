// The file dialog's preview of a 66 MB 24-bit BMP file, the largest it
// decodes, highlighted in turn with another: how long the dialog's thread is
// held at a highlight (which should stay under 50 ms, as the decoding runs on
// the preview's own thread), and how long the preview takes to come.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bmp_file.h"
#include "window/preview.h"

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
        // The highlight itself, then the events until the preview is there.
        QElapsedTimer held;
        held.start();
        preview.Show(paths[next ^= 1]);
        longest = std::max(longest, held.nsecsElapsed() / 1e6);
        while (!shown) {
            held.restart();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, held.nsecsElapsed() / 1e6);
        }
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
