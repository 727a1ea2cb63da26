#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/loadprogress.h"

// What the preview shows of a file: the picture fitted to its box (null for
// none) and lines of text under it.
struct PreviewContent {
    QImage picture;
    QStringList lines;
};

// Decodes previews on a thread of its own, so that a highlight in the file
// dialog never waits for a file. Only the newest request counts: a new one
// cancels the one being decoded (through its LoadProgress) and replaces one
// not yet started, and the content of a stale one is never delivered.
class PreviewWorker {
public:
    // Makes the preview of a path; may raise LoadCancelled once progress is
    // cancelled, and nothing else (whatever else it raises is shown as no content).
    using Decode = std::function<PreviewContent(const QString& path, LoadProgress& progress)>;
    // Takes the content of the newest request, on the receiver's thread.
    using Deliver = std::function<void(const QString& path, const PreviewContent& content)>;

    // The receiver owns the worker: deliveries are queued to the receiver
    // and reach back into the worker.
    PreviewWorker(QObject& receiver, Decode decode, Deliver deliver);
    // Cancels the work in progress and waits for the thread to end.
    ~PreviewWorker();
    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    void Request(const QString& path);
    // Cancels the newest request: nothing is delivered until the next one.
    void Drop();

private:
    struct Job {
        unsigned serial = 0;
        QString path;
        std::shared_ptr<LoadProgress> progress;
    };

    void Run(std::stop_token stop);
    std::optional<Job> NextJob(std::stop_token stop);
    void Decoded(const Job& job, PreviewContent content);

    QObject& receiver_;
    Decode decode_;
    Deliver deliver_;
    // The receiver's thread alone reads and writes these two.
    unsigned latest_ = 0;
    std::shared_ptr<LoadProgress> latestProgress_;

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Job> pending_; // guarded by mutex_
    std::jthread thread_;        // last: it stops and is joined before the rest goes
};
