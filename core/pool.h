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

// ForEachPiece(width, height, pieces, work, between) calls work(piece) once
// for each piece from 0 to pieces - 1, on the threads a picture of width x
// height pixels gets, and returns when all are done. After each piece that
// the calling thread does, it calls between() there: the place for what must
// happen on the calling thread while the others work, as a progress report.
// Neither may throw; pieces may run in any order and at once.
void ForEachPiece(int width, int height, int pieces, const std::function<void(int piece)>& work,
                  const std::function<void()>& between);

// The pieces worth cutting a picture of width x height pixels into for
// ForEachPiece, as ForEachRowRange cuts its rows: about four for every
// thread's worth of pixels, whether or not there are the threads, so that
// work done on fewer is still done in pieces; at least 1 and at most most.
int PiecesFor(int width, int height, int most);

// For as long as it lives, on the thread that makes it: the first round of
// work that this thread hands to the pool's threads starts with task, done
// here while the others begin, before this thread takes its share. The
// window paints the controls a threshold moved while the kernel makes its
// result, rather than after it. task must not throw. Inside task, and in
// any work of a round, a call of ForEachRowRange or ForEachPiece does its
// work on the calling thread alone.
class WhileTheNextRoundStarts {
public:
    explicit WhileTheNextRoundStarts(std::function<void()> task);
    ~WhileTheNextRoundStarts();
    WhileTheNextRoundStarts(const WhileTheNextRoundStarts&) = delete;
    WhileTheNextRoundStarts& operator=(const WhileTheNextRoundStarts&) = delete;

private:
    std::function<void()>* outer_;
    std::function<void()> task_;
};

struct KernelSplit {
    int threads;                  // at most, the calling thread included
    std::uint64_t pixelsPerThread; // at least; 0 gives every picture all threads
};

// By default, UsableCpus() threads, each with enough pixels to pay for its wake-up.
KernelSplit CurrentKernelSplit();

// For tests and benchmarks: another split from now on, by the thread that
// runs the kernels.
void SetKernelSplit(KernelSplit split);
