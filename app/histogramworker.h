#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include <QObject>

#include "core/bitmap.h"
#include "imaging/otsu.h"

// Counts the luminances of a picture for the histogram window: a small
// picture at once, a big one on a thread of its own, so that a load of a big
// picture never holds the window while it is counted. Only the newest
// picture's counts are delivered.
class HistogramWorker {
public:
    // Takes the counts, on the thread that made the worker.
    using Deliver = std::function<void(const LumaHistogram& counts)>;

    // Pictures of more pixels than this are counted on the thread.
    static constexpr std::uint64_t kCountedAtOnce = std::uint64_t(1) << 20;

    explicit HistogramWorker(Deliver deliver);
    // Waits for a count under way, whose counts are thrown away.
    ~HistogramWorker();
    HistogramWorker(const HistogramWorker&) = delete;
    HistogramWorker& operator=(const HistogramWorker&) = delete;

    // The picture's pixels are shared, not copied, while they are counted.
    void Count(const TBitmap& picture);
    // Whether a count is still to be delivered.
    bool Waiting() const { return waiting_; }

private:
    void Take(unsigned generation, const LumaHistogram& counts, const std::exception_ptr& failure);

    Deliver deliver_;
    // Deliveries are queued to it; those still queued when the worker goes go
    // with it. The window's thread alone reads and writes the two after it.
    QObject here_;
    unsigned newest_ = 0;
    bool waiting_ = false;
    std::jthread thread_; // last: joined before the rest goes
};
