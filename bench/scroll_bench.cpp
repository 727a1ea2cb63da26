// One step of the threshold scroll bar in the real main window on a
// 6000 x 4000 picture (the handler, the copy into the right pane and the
// repaint of what shows of it) beside BinarizeBitmap alone on the same
// picture, in the same run, and in turn with it in one loop. The step should
// cost at most 1.3 times the kernel: the right pane shares the result's
// pixels rather than copying them, and what is left is Qt's repaint of the
// bar, the threshold's box and what shows of the result after the kernel.
// With the panes fitted, the step should cost at most 1.5 times the step at
// actual size; zoomed in 8 or 32 times, no more than at actual size (the
// pane widens only what shows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollBar>

#include "app/Unit1.h"
#include "imaging/binarize.h"
#include "window/application.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

TBitmap Photo()
{
    TBitmap bitmap;
    bitmap.SetSize(6000, 4000);
    std::mt19937 random(42);
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.GetScanline(y);
        for (int i = 0; i < 3 * bitmap.GetWidth(); ++i)
            row[i] = static_cast<std::uint8_t>(random());
    }
    return bitmap;
}

const TBitmap& Picture()
{
    static const TBitmap picture = Photo();
    return picture;
}

void BinarizeAlone(benchmark::State& state)
{
    int threshold = 1;
    for (auto _ : state) {
        auto result = BinarizeBitmap(Picture(), threshold);
        benchmark::DoNotOptimize(result.get());
        threshold = threshold % 248 + 1;
    }
}
BENCHMARK(BinarizeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScrollStep(benchmark::State& state)
{
    Form1->Image1->GetPicture()->Assign(Picture());
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
    for (auto _ : state) {
        bar->setValue(bar->value() % 248 + 1);
        QApplication::processEvents(); // the repaint
    }
}
BENCHMARK(ScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step and the kernel alone in turn, each timed on its own, so that
// both meet the same state of a shared machine: the ratio of their sums is
// what the step costs beyond the kernel, with little of the machine's drift.
void StepBesideKernel(benchmark::State& state)
{
    Form1->Image1->GetPicture()->Assign(Picture());
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
    double kernel = 0, step = 0;
    for (auto _ : state) {
        const int threshold = bar->value() % 248 + 1;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(BinarizeBitmap(Picture(), threshold).get());
        const auto between = Clock::now();
        bar->setValue(threshold);
        QApplication::processEvents(); // the repaint
        const auto end = Clock::now();
        kernel += Seconds(between - start);
        step += Seconds(end - between);
        state.SetIterationTime(Seconds(end - between));
    }
    state.counters["kernel_ms"] = benchmark::Counter(kernel * 1e3 / static_cast<double>(state.iterations()));
    state.counters["step_per_kernel"] = benchmark::Counter(step / kernel);
}
BENCHMARK(StepBesideKernel)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same step with both panes fitted: the left pane keeps its fitted
// picture, the right one scales each new result down.
void ScrollStepFitted(benchmark::State& state)
{
    Form1->Image1->GetPicture()->Assign(Picture());
    Form1->Image1->SetFitted(true);
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
    for (auto _ : state) {
        bar->setValue(bar->value() % 248 + 1);
        QApplication::processEvents(); // the repaint, with the scaling
    }
    Form1->Image1->SetFitted(false);
}
BENCHMARK(ScrollStepFitted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step zoomed in 2^range(0) times about the picture's middle: the
// panes widen only the rows and columns in view, so the step should cost no
// more than at actual size.
void ScrollStepZoomed(benchmark::State& state)
{
    Form1->Image1->GetPicture()->Assign(Picture());
    for (int i = 0; i < state.range(0); ++i)
        Form1->Image1->ZoomIn();
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
    for (auto _ : state) {
        bar->setValue(bar->value() % 248 + 1);
        QApplication::processEvents(); // the repaint, magnified
    }
    Form1->Image1->SetFitted(false);
}
BENCHMARK(ScrollStepZoomed)->ArgName("log2_zoom")->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step at actual size and one zoomed in 2^range(0) times, in turn, each
// timed on its own, so that both meet the same state of a shared machine.
void ZoomedStepBesideActual(benchmark::State& state)
{
    Form1->Image1->GetPicture()->Assign(Picture());
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
    const auto step = [bar] {
        const auto start = Clock::now();
        bar->setValue(bar->value() % 248 + 1);
        QApplication::processEvents(); // the repaint
        return Seconds(Clock::now() - start);
    };
    double actual = 0, zoomed = 0;
    for (auto _ : state) {
        Form1->Image1->SetFitted(false);
        QApplication::processEvents();
        actual += step();
        for (int i = 0; i < state.range(0); ++i)
            Form1->Image1->ZoomIn();
        QApplication::processEvents();
        const double time = step();
        zoomed += time;
        state.SetIterationTime(time);
    }
    Form1->Image1->SetFitted(false);
    state.counters["zoomed_per_actual"] = benchmark::Counter(zoomed / actual);
}
BENCHMARK(ZoomedStepBesideActual)->ArgName("log2_zoom")->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// A pane's paint alone at those zooms, the part of the step the zoom
// changes, without the kernel's and the machine's noise around it: the left
// pane's, which the window shows whole, where it shows only the right one's
// first columns.
void PanePaintZoomed(benchmark::State& state)
{
    Form1->Image1->GetPicture()->Assign(Picture());
    for (int i = 0; i < state.range(0); ++i)
        Form1->Image1->ZoomIn();
    QWidget* pane = Form1->Image1->GetWidget();
    for (auto _ : state)
        pane->repaint();
    Form1->Image1->SetFitted(false);
}
BENCHMARK(PanePaintZoomed)->ArgName("log2_zoom")->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the step's time as a multiple of the kernel's after the table, from
// the fastest runs, or from the medians where only the aggregates of the
// repetitions are reported (--benchmark_report_aggregates_only).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[Name(run)] = run.GetAdjustedRealTime();
            if (const auto paired = run.counters.find("step_per_kernel"); paired != run.counters.end() &&
                                                                           (run.run_type == Run::RT_Iteration ||
                                                                            run.aggregate_name == "median"))
                paired_.push_back(paired->second.value);
            if (const auto paired = run.counters.find("zoomed_per_actual");
                paired != run.counters.end() &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                zoomedPaired_[Name(run)].push_back(paired->second.value);
            if (run.run_type != Run::RT_Iteration)
                continue;
            double& fastest = fastest_[Name(run)];
            fastest = fastest == 0 ? run.GetAdjustedRealTime() : std::min(fastest, run.GetAdjustedRealTime());
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& times = fastest_.empty() ? medians_ : fastest_;
        const char* which = fastest_.empty() ? "medians" : "fastest runs";
        if (times.count("BinarizeAlone") && times.count("ScrollStep"))
            std::printf("\nscroll step / BinarizeBitmap alone, %s: %.3f (target at most 1.3)\n", which,
                        times["ScrollStep"] / times["BinarizeAlone"]);
        if (!paired_.empty()) {
            std::sort(paired_.begin(), paired_.end());
            std::printf("scroll step / BinarizeBitmap, in turn in one loop: %.3f (median; target at most 1.3)\n",
                        paired_[paired_.size() / 2]);
        }
        if (times.count("ScrollStep") && times.count("ScrollStepFitted"))
            std::printf("scroll step fitted / at actual size, %s: %.3f (target at most 1.5)\n", which,
                        times["ScrollStepFitted"] / times["ScrollStep"]);
        for (const auto& [name, ratios] : zoomedPaired_) {
            std::vector<double> sorted = ratios;
            std::sort(sorted.begin(), sorted.end());
            std::printf("%s: step zoomed / at 1x, in turn in one loop: %.3f (median; target at most 1)\n",
                        name.c_str(), sorted[sorted.size() / 2]);
        }
        for (const std::string what : {"scroll step", "pane's paint"}) {
            const std::string zoomed =
                what == "scroll step" ? "ScrollStepZoomed/log2_zoom:" : "PanePaintZoomed/log2_zoom:";
            if (!times.count(zoomed + "0"))
                continue;
            for (const char* zoom : {"3", "5"})
                if (times.count(zoomed + zoom))
                    std::printf("%s at %dx / at 1x, %s: %.3f (target at most 1)\n", what.c_str(),
                                1 << std::stoi(zoom), which, times[zoomed + zoom] / times[zoomed + "0"]);
        }
    }

private:
    // The function's name, with its argument where it has one.
    static std::string Name(const Run& run)
    {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    std::map<std::string, double> fastest_;
    std::map<std::string, double> medians_;
    std::vector<double> paired_;
    std::map<std::string, std::vector<double>> zoomedPaired_;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    application.Initialize();
    Picture(); // made before any timing
    Application->CreateForm<TForm1>(Form1);
    Form1->Show();
    QApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
