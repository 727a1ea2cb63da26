/*
 * Counts small pictures within the call and large ones on a thread, whose result is queued back to
 * the window's thread. A number raised with each request tells a late result from the newest one.
 */
#include "app/histogramworker.h"

#include <exception>
#include <utility>

#include "window/events.h"

HistogramWorker::HistogramWorker(Deliver deliver) : deliver_(std::move(deliver)) {}

HistogramWorker::~HistogramWorker() = default;

void HistogramWorker::Count(const TBitmap& picture)
{
    const unsigned generation = ++newest_;
    if (std::uint64_t(picture.GetWidth()) * std::uint64_t(picture.GetHeight()) <= kCountedAtOnce) {
        // A large count still running is out of date now, and Take drops it without clearing this
        // flag.
        waiting_ = false;
        return deliver_(HistogramOfLuma(picture));
    }
    waiting_ = true;
    // The count before takes a few milliseconds at most: loads come further apart.
    if (thread_.joinable())
        thread_.join();
    thread_ = std::jthread([this, picture, generation] {
        LumaHistogram counts{};
        std::exception_ptr failure;
        try {
            counts = HistogramOfLuma(picture);
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over to Take.
            failure = std::current_exception();
        }
        // A failure is shown as a handler's would be.
        QMetaObject::invokeMethod(
            &here_, [this, generation, counts, failure] { CallHandler([&] { Take(generation, counts, failure); }); },
            Qt::QueuedConnection);
    });
}

void HistogramWorker::Take(unsigned generation, const LumaHistogram& counts, const std::exception_ptr& failure)
{
    if (generation != newest_)
        return;
    waiting_ = false;
    if (failure)
        std::rethrow_exception(failure);
    deliver_(counts);
}
