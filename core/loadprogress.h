#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

// Raised by a reader's progress report once its load has been cancelled. It
// is no Exception: a cancel is no failure, and the loader that cancelled it
// catches it and keeps the picture it had.
struct LoadCancelled {};

// How far a load has got, shared by the thread that decodes and the window
// that waits for it. The decoder reports between batches of rows, scans or
// chunks; a cancel from any thread stops it at its next report.
class LoadProgress {
public:
    // done of total units of the decoder's choosing (rows, bytes). Raises
    // LoadCancelled once Cancel has been called.
    void Report(std::uint64_t done, std::uint64_t total)
    {
        if (cancelled_.load(std::memory_order_relaxed))
            throw LoadCancelled{};
        permille_.store(total == 0 ? 0 : static_cast<int>(std::min(done, total) * 1000 / total),
                        std::memory_order_relaxed);
    }

    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // The part done of the last report, in thousandths.
    int Permille() const { return permille_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int> permille_{0};
};
