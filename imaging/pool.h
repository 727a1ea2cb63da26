#pragma once

#include <cstdint>
#include <functional>

// The kernels' threads: started once, on first use, and kept waiting for
// work, so that a call costs a wake-up and never a thread start.
//
// ForEachRowRange(width, height, work) calls work(first, last) for ranges
// of rows that together cover 0..height-1 once, and returns when all are
// done. Pictures of fewer than CurrentKernelSplit().fromPixels pixels, or a
// split of one thread, take one range on the calling thread; others a few
// ranges a thread over CurrentKernelSplit().threads threads, the calling one
// among them. work must not throw; ranges may run in any order and at once,
// so each must write only its own memory.
void ForEachRowRange(int width, int height, const std::function<void(int first, int last)>& work);

struct KernelSplit {
    int threads;             // the calling thread included
    std::uint64_t fromPixels; // the smallest picture that is split
};

// By default, UsableCpus() threads from the size where splitting pays.
KernelSplit CurrentKernelSplit();

// For tests and benchmarks: another split from now on, by the thread that
// runs the kernels.
void SetKernelSplit(KernelSplit split);
