#pragma once

#include <cstdint>
#include <functional>

// The kernels' threads: started once, on first use, and kept waiting for
// work, so that a call costs a wake-up and never a thread start.
//
// ForEachRowRange(width, height, work) calls work(first, last) for ranges
// of rows that together cover 0..height-1 once, and returns when all are
// done. A picture gets a thread for every pixelsPerThread pixels of it, up
// to CurrentKernelSplit().threads, the calling thread among them; with one,
// the calling thread does it all in one range. work must not throw; ranges
// may run in any order and at once, so each must write only its own memory.
void ForEachRowRange(int width, int height, const std::function<void(int first, int last)>& work);

struct KernelSplit {
    int threads;                  // at most, the calling thread included
    std::uint64_t pixelsPerThread; // at least; 0 gives every picture all threads
};

// By default, UsableCpus() threads, each with enough pixels to pay for its wake-up.
KernelSplit CurrentKernelSplit();

// For tests and benchmarks: another split from now on, by the thread that
// runs the kernels.
void SetKernelSplit(KernelSplit split);
