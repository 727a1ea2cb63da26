#include "cli/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/convert.h"
#include "cli/plan.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "core/pixelmemory.h"
#include "core/memorybudget.h"
#include "core/pool.h"
#include "core/translate.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The order the jobs are taken in: with several at once, the largest
// files first, so that the last to end are small ones and no job works on
// alone at the end (48 pages of 2 to 5 MP on 15 jobs: the last ended 25 to
// 50 ms after the others in the inputs' order). Standard input and files
// that cannot be read count as empty.
std::vector<std::size_t> TakingOrder(const std::vector<Job>& jobs, std::size_t atOnce)
{
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (atOnce < 2)
        return order;
    std::vector<off_t> sizes(jobs.size(), 0);
    struct stat status{};
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].input != "-" && stat(jobs[i].input.c_str(), &status) == 0)
            sizes[i] = status.st_size;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

// What the jobs share: the next job to take, the outcomes, and under the
// lock everything they print.
class Batch {
public:
    Batch(const Options& options, std::FILE* report)
        : options_(options), jobs_(PlanJobs(options)), outcomes_(jobs_.size()), report_(report),
          progress_(stderr, static_cast<int>(jobs_.size()), !options.quiet && isatty(STDERR_FILENO)),
          order_(TakingOrder(jobs_, options.jobs))
    {
    }

    // Takes jobs until none is left.
    void Work()
    {
        for (std::size_t next = next_.fetch_add(1); next < jobs_.size(); next = next_.fetch_add(1))
            Finish(order_[next], ConvertFile(jobs_[order_[next]], options_, memory_));
    }

    bool AllWritten() const
    {
        return std::none_of(outcomes_.begin(), outcomes_.end(), [](const auto& outcome) { return outcome->error; });
    }

    void End() { progress_.Clear(); }

    std::size_t Size() const { return jobs_.size(); }

    // The error of the report's first write that failed; 0 for none.
    int ReportError() const { return reportError_; }

private:
    void Finish(std::size_t index, Outcome outcome)
    {
        const std::lock_guard lock(mutex_);
        if (outcome.error) {
            progress_.Clear();
            std::fprintf(stderr, "binarize: %s\n", outcome.error->c_str());
        }
        outcomes_[index] = std::move(outcome);
        progress_.Done();
        WriteReport();
    }

    // The report's lines in the inputs' order, each as soon as those before it are done.
    void WriteReport()
    {
        for (; reported_ < outcomes_.size() && outcomes_[reported_]; ++reported_)
            if (report_ && (std::fputs(ReportLine(jobs_[reported_], *outcomes_[reported_]).c_str(), report_) < 0 ||
                            std::fflush(report_) != 0) &&
                reportError_ == 0)
                reportError_ = errno;
    }

    const Options& options_;
    const std::vector<Job> jobs_;
    std::vector<std::optional<Outcome>> outcomes_;
    std::FILE* report_;
    ProgressLine progress_;
    const std::vector<std::size_t> order_;
    // The blocks the jobs keep for their next files are free for a picture to take.
    MemoryShare memory_{[] { return AvailableMemory(ReadMemoryFigures()) + KeptPixelBytes(); }};
    std::atomic<std::size_t> next_{0};
    std::size_t reported_ = 0;
    int reportError_ = 0;
    std::mutex mutex_;
};

// The kernels' threads serve one round at a time, so jobs that each ask for
// all of them would take turns, and a core a job is worth more than all
// cores a round: jobs that run at once binarize on their own threads alone.
void ShareOutCores(int jobs)
{
    if (jobs > 1)
        SetKernelSplit({1, CurrentKernelSplit().pixelsPerThread});
}

void ReportNotWritten(const std::string& name, int error)
{
    std::fprintf(stderr, "binarize: %s\n",
                 Format(_("%s: the file cannot be written: %s"), name.c_str(), std::strerror(error)).c_str());
}

File OpenReport(const Options& options)
{
    if (!options.report)
        return nullptr;
    File report(std::fopen(options.report->c_str(), "w"));
    if (!report)
        ReportNotWritten(*options.report, errno);
    return report;
}

// A report cut short (a full disk) fails the run: its lines are what a
// batch's failures are counted by. error is the first write's that failed.
bool ReportWhole(File report, int error, const Options& options)
{
    if (!report)
        return true;
    if (std::fclose(report.release()) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ReportNotWritten(*options.report, error);
    return error == 0;
}

// A folder -o names is made if it is not there; if it cannot be, each
// output's write says why.
void MakeOutputFolder(const Options& options)
{
    std::error_code ignored;
    if (options.outputIsFolder)
        std::filesystem::create_directories(*options.output, ignored);
}

} // namespace

int RunBatch(const Options& options)
{
    File report = OpenReport(options);
    if (options.report && !report)
        return 1;
    MakeOutputFolder(options);
    Batch batch(options, report.get());
    const int jobs = static_cast<int>(std::min<std::size_t>(options.jobs, batch.Size()));
    ShareOutCores(jobs);
    // Room for each job's file and picture: a job reads one while the other's block waits for it.
    KeepPixelBlocksOfAnySize(2 * static_cast<std::size_t>(jobs));
    std::vector<std::thread> threads;
    try {
        for (int job = 1; job < jobs; ++job)
            threads.emplace_back([&batch] { batch.Work(); });
    } catch (const std::system_error&) {
        // the threads there are take the jobs
    }
    batch.Work();
    for (std::thread& thread : threads)
        thread.join();
    batch.End();
    const bool reported = ReportWhole(std::move(report), batch.ReportError(), options);
    return batch.AllWritten() && reported ? 0 : 1;
}
