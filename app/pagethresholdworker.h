#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include <QObject>

#include "core/bitmap.h"

// Binarizes on a thread of its own, for pictures too large to binarize
// between two frames: the window goes on answering while a control is
// dragged. Only the newest request counts. One not yet begun is replaced by
// the next, and a result is delivered only while no newer request has come
// (a kernel cannot be stopped half way, so a stale one runs to its end and
// is thrown away). Every request has a generation number, which comes back
// with its result.
class PageThresholdWorker {
public:
    using Work = std::function<TBitmap()>;
    // Takes the newest request's result, on the thread that made the worker.
    using Deliver = std::function<void(unsigned generation, const TBitmap& result)>;

    explicit PageThresholdWorker(Deliver deliver);
    // Waits for the work under way, which is thrown away.
    ~PageThresholdWorker();
    PageThresholdWorker(const PageThresholdWorker&) = delete;
    PageThresholdWorker& operator=(const PageThresholdWorker&) = delete;

    // Gives the request's generation number.
    unsigned Request(Work work);
    // Nothing is delivered until the next request.
    void Drop();
    // Whether the newest request is still to be delivered.
    bool Waiting() const { return waiting_; }
    // Waits for the newest request's result and delivers it now; does
    // nothing when none is waiting. What the work raised is raised here.
    void Finish();

private:
    struct Outcome {
        unsigned generation = 0;
        TBitmap result;
        std::exception_ptr failure;
    };

    void Serve(std::stop_token stop);
    void Done(Outcome outcome);
    // Delivers the outcome of the newest request, if it is there.
    void Hand();
    void Take(Outcome outcome);

    Deliver deliver_;
    // Deliveries are queued to it, on the thread that made the worker; those
    // still queued when the worker goes go with it.
    QObject here_;
    // That thread alone reads and writes these two.
    unsigned newest_ = 0;
    bool waiting_ = false;

    std::mutex mutex_;
    std::condition_variable_any requested_;
    std::condition_variable finished_;
    std::optional<std::pair<unsigned, Work>> next_; // guarded by mutex_
    std::optional<Outcome> outcome_;                // guarded by mutex_
    std::jthread thread_;                           // last: it stops and is joined before the rest goes
};
