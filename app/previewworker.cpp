#include "app/previewworker.h"

#include <utility>

PreviewWorker::PreviewWorker(QObject& receiver, Decode decode, Deliver deliver)
    : receiver_(receiver), decode_(std::move(decode)), deliver_(std::move(deliver)),
      thread_([this](std::stop_token stop) { Run(std::move(stop)); })
{
}

PreviewWorker::~PreviewWorker()
{
    Drop();
    // thread_ goes first of the members: its stop wakes the thread, which is then joined.
}

void PreviewWorker::Request(const QString& path)
{
    Drop();
    latestProgress_ = std::make_shared<LoadProgress>();
    {
        const std::lock_guard lock(mutex_);
        pending_ = Job{latest_, path, latestProgress_};
    }
    wake_.notify_one();
}

void PreviewWorker::Drop()
{
    ++latest_;
    if (latestProgress_)
        latestProgress_->Cancel();
    latestProgress_.reset();
}

void PreviewWorker::Run(std::stop_token stop)
{
    while (const std::optional<Job> job = NextJob(stop)) {
        try {
            Decoded(*job, decode_(job->path, *job->progress));
        } catch (const LoadCancelled&) {
            // A newer request replaced it: nothing to show.
        } catch (...) {
            // No memory even for a message, or for handing it over: the
            // preview, cleared when it was asked for, stays empty.
        }
    }
}

// The request waiting, once there is one; nothing once the worker stops.
std::optional<PreviewWorker::Job> PreviewWorker::NextJob(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); }))
        return std::nullopt;
    return std::exchange(pending_, std::nullopt);
}

// Handed to the receiver's thread, which delivers it unless a newer request
// came meanwhile. A delivery still queued when the receiver goes goes with it.
void PreviewWorker::Decoded(const Job& job, PreviewContent content)
{
    QMetaObject::invokeMethod(
        &receiver_,
        [this, serial = job.serial, path = job.path, content = std::move(content)] {
            if (serial == latest_)
                deliver_(path, content);
        },
        Qt::QueuedConnection);
}
