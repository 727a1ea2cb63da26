#include "core/pool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/cpus.h"

namespace {

// With fewer pixels a thread's wake-up costs more than it saves
// (binarize_bench on 1 to 16 cores): a full-HD frame takes three threads, a
// pane one.
constexpr std::uint64_t kPixelsPerThread = std::uint64_t{1} << 19;

// Set while this thread is in a round, as its caller or as a worker: a round
// asked for there is done on this thread alone, as the pool runs one at a time.
thread_local bool tInRound = false;

class InRound {
public:
    InRound() { tInRound = true; }
    ~InRound() { tInRound = false; }
    InRound(const InRound&) = delete;
    InRound& operator=(const InRound&) = delete;
};

// Workers wait for a round of work; the caller takes pieces as they do, from
// one counter, and waits until the last piece of the round is done.
// oneTBB's parallel_for in a task arena would do as much, as fast, but the
// system's libtbb is not built for ThreadSanitizer, which then sees none of
// its scheduler's ordering and reports a race in every round of the kernels.
class Pool {
public:
    // between runs on the calling thread after each piece it does. The first
    // exception of the round, from any thread, is rethrown once the round is over.
    void Run(int threads, int pieces, const std::function<void(int)>& work, const std::function<void()>& between)
    {
        const std::lock_guard round(roundMutex_); // one round at a time
        const int helpers = Grow(threads - 1);
        {
            const std::lock_guard lock(mutex_);
            work_ = &work;
            pieces_ = pieces;
            next_.store(0);
            left_ = pieces;
            helpers_ = helpers;
            failed_.store(false);
            ++generation_;
        }
        wake_.notify_all();
        {
            const InRound inRound;
            TakePieces(work, pieces, &between);
        }
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return left_ == 0 && busy_ == 0; });
        work_ = nullptr;
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    // Starts workers up to the number asked for, and gives the number there
    // is: a thread the system will not start leaves the work to fewer.
    int Grow(int workers)
    {
        try {
            while (static_cast<int>(threads_.size()) < workers)
                threads_.emplace_back([this, index = static_cast<int>(threads_.size())] { Serve(index); });
        } catch (const std::system_error&) {
            // the workers there are do the work
        }
        return std::min(workers, static_cast<int>(threads_.size()));
    }

    // Once a piece has failed, the pieces still taken are counted as done
    // without running, so that the round ends as soon as those under way do.
    void TakePieces(const std::function<void(int)>& work, int pieces, const std::function<void()>* between)
    {
        int done = 0;
        for (int piece = next_.fetch_add(1); piece < pieces; piece = next_.fetch_add(1)) {
            ++done;
            if (!failed_.load(std::memory_order_relaxed))
                RunPiece(work, piece, between);
        }
        if (done == 0)
            return;
        const std::lock_guard lock(mutex_);
        left_ -= done;
        if (left_ == 0)
            done_.notify_one();
    }

    void RunPiece(const std::function<void(int)>& work, int piece, const std::function<void()>* between)
    {
        try {
            work(piece);
            if (between && *between)
                (*between)();
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
            failed_.store(true, std::memory_order_relaxed);
        }
    }

    // Worker index joins a round only while the round wants that many helpers.
    [[noreturn]] void Serve(int index)
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(int)>* work = nullptr;
            int pieces = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                // A round may be over before a worker it woke gets here.
                if (index >= helpers_ || work_ == nullptr)
                    continue;
                work = work_;
                pieces = pieces_;
                ++busy_;
            }
            {
                const InRound inRound;
                TakePieces(*work, pieces, nullptr);
            }
            const std::lock_guard lock(mutex_);
            if (--busy_ == 0 && left_ == 0)
                done_.notify_one();
        }
    }

    std::mutex roundMutex_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_; // never joined: they wait until the process ends
    const std::function<void(int)>* work_ = nullptr;
    int pieces_ = 0;
    std::atomic<int> next_{0};
    std::atomic<bool> failed_{false}; // a piece of the round has thrown
    std::exception_ptr failure_;      // its exception, the first if several did
    int left_ = 0;    // pieces of the round not yet done
    int busy_ = 0;    // workers inside the round
    int helpers_ = 0; // workers the round wants
    std::uint64_t generation_ = 0;
};

// Never destroyed, so that a kernel that runs during exit still finds it.
Pool& ThePool()
{
    static Pool& pool = *new Pool;
    return pool;
}

KernelSplit& Split()
{
    static KernelSplit split{UsableCpus(), kPixelsPerThread};
    return split;
}

} // namespace

int ThreadsForPicture(int width, int height)
{
    const KernelSplit split = Split();
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return split.pixelsPerThread == 0
               ? split.threads
               : static_cast<int>(std::min<std::uint64_t>(split.threads, pixels / split.pixelsPerThread));
}

void ForEachRowRange(int width, int height, const std::function<void(int first, int last)>& work)
{
    const int threads = tInRound ? 1 : ThreadsForPicture(width, height);
    if (height <= 1 || threads <= 1) {
        work(0, height);
        return;
    }
    // A few ranges a thread even out threads that the system runs slower.
    const int ranges = static_cast<int>(std::min<std::int64_t>(height, std::int64_t{4} * threads));
    const auto rowAt = [&](int range) {
        return static_cast<int>(static_cast<std::int64_t>(height) * range / ranges);
    };
    ThePool().Run(threads, ranges, [&](int range) { work(rowAt(range), rowAt(range + 1)); }, {});
}

void ForEachPiece(int width, int height, int pieces, const std::function<void(int piece)>& work,
                  const std::function<void()>& between)
{
    const int threads = tInRound ? 1 : std::min(ThreadsForPicture(width, height), pieces);
    if (threads > 1)
        return ThePool().Run(threads, pieces, work, between);
    for (int piece = 0; piece < pieces; ++piece) {
        work(piece);
        if (between)
            between();
    }
}

int PiecesFor(int width, int height, int most)
{
    const std::uint64_t pixelsPerThread = Split().pixelsPerThread;
    if (pixelsPerThread == 0)
        return std::max(most, 1);
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return static_cast<int>(std::clamp<std::uint64_t>(4 * pixels / pixelsPerThread, 1, std::max(most, 1)));
}

KernelSplit CurrentKernelSplit()
{
    return Split();
}

void SetKernelSplit(KernelSplit split)
{
    assert(split.threads >= 1);
    Split() = split;
}
