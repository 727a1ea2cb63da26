/*
 * Keeps the sum of all jobs' shares under one mutex: a job first drops its old share, then waits
 * until no other is held or its new one fits, and each share given back wakes the waiters.
 */
#include "cli/memoryshare.h"

void MemoryShare::Take(Held& held, const std::string& fileName, const PictureNeeds& needs)
{
    std::unique_lock lock(mutex_);
    GiveBackLocked(held);
    const std::uint64_t need = PictureMemory(needs);
    for (;;) {
        const std::uint64_t available = available_();
        if (held_ == 0) {
            CheckPictureMemory(fileName, needs, available); // alone, as the window would be
            break;
        }
        // The first test keeps the unsigned difference from wrapping; with 100 available and 60
        // held, 40 fits and 41 waits.
        if (held_ < available && need <= available - held_)
            break;
        given_.wait(lock);
    }
    held_ += need;
    held.bytes_ = need;
}

void MemoryShare::GiveBack(Held& held)
{
    const std::lock_guard lock(mutex_);
    GiveBackLocked(held);
}

void MemoryShare::GiveBackLocked(Held& held)
{
    if (held.bytes_ == 0)
        return;
    held_ -= held.bytes_;
    held.bytes_ = 0;
    given_.notify_all();
}
