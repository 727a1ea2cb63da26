/*
 * Runs work on a second thread and delivers only the outcome of the newest request. Request leaves
 * work for Serve, Done stores its outcome and posts Hand to the maker's thread, and Finish blocks
 * for the outcome instead. Generation numbers tell stale outcomes from the current one.
 */
#include "app/pagethresholdworker.h"

#include <utility>

#include "window/events.h"

PageThresholdWorker::PageThresholdWorker(Deliver deliver)
    : deliver_(std::move(deliver)),
      thread_([this](std::stop_token stop) { Serve(std::move(stop)); })
{
}

PageThresholdWorker::~PageThresholdWorker() = default;

unsigned PageThresholdWorker::Request(Work work)
{
    waiting_ = true;
    {
        const std::lock_guard lock(mutex_);
        // Replaces a request not yet begun: if 6 and 7 arrive while 5 runs, 6 is never run.
        next_.emplace(++newest_, std::move(work));
    }
    requested_.notify_one();
    return newest_;
}

void PageThresholdWorker::Drop()
{
    // Work already queued or running still goes on, but its outcome no longer matches newest_ and
    // is ignored.
    ++newest_;
    waiting_ = false;
}

void PageThresholdWorker::Finish()
{
    if (!waiting_)
        return;
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return outcome_ && outcome_->generation == newest_; });
    Outcome outcome = *std::exchange(outcome_, std::nullopt);
    lock.unlock();
    Take(std::move(outcome));
}

void PageThresholdWorker::Serve(std::stop_token stop)
{
    for (;;) {
        std::unique_lock lock(mutex_);
        // After a stop this still returns true if a request is pending, so that one runs before
        // the thread ends.
        if (!requested_.wait(lock, stop, [this] { return next_.has_value(); }))
            return;
        auto [generation, work] = *std::exchange(next_, std::nullopt);
        lock.unlock();
        Outcome outcome{generation, {}, {}};
        try {
            outcome.result = work();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        Done(std::move(outcome));
    }
}

// Kept for the thread that made the worker, which is told on its own; a
// newer outcome replaces one not yet taken.
void PageThresholdWorker::Done(Outcome outcome)
{
    {
        const std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
    }
    finished_.notify_one();
    // A failure of the work is shown as a handler's would be.
    QMetaObject::invokeMethod(&here_, [this] { CallHandler([this] { Hand(); }); }, Qt::QueuedConnection);
}

void PageThresholdWorker::Hand()
{
    std::unique_lock lock(mutex_);
    // Before this queued call runs, Finish may have taken the outcome, or Drop or a later Request
    // made it stale.
    if (!outcome_ || outcome_->generation != newest_ || !waiting_)
        return;
    Outcome outcome = *std::exchange(outcome_, std::nullopt);
    lock.unlock();
    Take(std::move(outcome));
}

void PageThresholdWorker::Take(Outcome outcome)
{
    waiting_ = false;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    deliver_(outcome.generation, outcome.result);
}
