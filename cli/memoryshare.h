#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/memorybudget.h"

// The memory the jobs of a batch take at once. Each job asks, as the window
// does, for what its picture needs (PictureMemory) before its pixels are
// read. The system's figure of what is free counts what the other jobs have
// taken already but not what they have been given and not yet taken, so a
// share is held from the ask to the job's end, and the free figure less the
// others' shares is what a job may take. A job that does not fit beside the
// others waits for them; only one that does not fit alone is refused, with
// the window's message. Thread-safe.
class MemoryShare {
public:
    // available tells what the system can give now (AvailableMemory).
    explicit MemoryShare(std::function<std::uint64_t()> available) : available_(std::move(available)) {}

    // One job's share, given back when it ends.
    class Held {
    public:
        explicit Held(MemoryShare& share) : share_(share) {}
        ~Held() { share_.GiveBack(*this); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

        // Takes what needs asks in place of what this job held: waits while
        // the others hold too much, raises Exception naming fileName when the
        // picture does not fit even alone.
        void Ask(const std::string& fileName, const PictureNeeds& needs) { share_.Take(*this, fileName, needs); }

    private:
        friend class MemoryShare;
        MemoryShare& share_;
        std::uint64_t bytes_ = 0;
    };

private:
    // A job waiting here holds nothing, so jobs never wait for each other in a circle.
    void Take(Held& held, const std::string& fileName, const PictureNeeds& needs);
    void GiveBack(Held& held);
    void GiveBackLocked(Held& held);

    std::function<std::uint64_t()> available_;
    std::mutex mutex_;
    std::condition_variable given_;
    std::uint64_t held_ = 0; // the shares of all jobs
};
