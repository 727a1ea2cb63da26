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
// the calling thread does it all in one range. Ranges may run in any order
// and at once, so each must write only its own memory. Work asked for from
// inside a range is done on that range's thread alone.
//
// When work throws, on any thread, the ranges not yet begun are left out,
// those under way end, and the first exception is rethrown here once no
// thread runs work any more.
void ForEachRowRange(int width, int height, const std::function<void(int first, int last)>& work);

// ForEachPiece(width, height, pieces, work, between) calls work(piece) once
// for each piece from 0 to pieces - 1, on the threads a picture of width x
// height pixels gets, and returns when all are done. After each piece that
// the calling thread does, it calls between() there: the place for what must
// happen on the calling thread while the others work, as a progress report
// or a check for a cancel. Pieces may run in any order and at once; an
// exception from either ends the round as ForEachRowRange's do.
void ForEachPiece(int width, int height, int pieces, const std::function<void(int piece)>& work,
                  const std::function<void()>& between);

// The threads a picture of width x height pixels gets from ForEachRowRange
// and ForEachPiece, the calling thread among them, at the split in force:
// for a caller that chooses how to do its work by how much help it gets.
int ThreadsForPicture(int width, int height);

// The pieces worth cutting a picture of width x height pixels into for
// ForEachPiece, as ForEachRowRange cuts its rows: about four for every
// thread's worth of pixels, whether or not there are the threads, so that
// work done on fewer is still done in pieces; at least 1 and at most most.
int PiecesFor(int width, int height, int most);

struct KernelSplit {
    int threads;                  // at most, the calling thread included
    std::uint64_t pixelsPerThread; // at least; 0 gives every picture all threads
};

// By default, UsableCpus() threads, each with enough pixels to pay for its wake-up.
KernelSplit CurrentKernelSplit();

// For tests and benchmarks: another split from now on, by the thread that
// runs the kernels.
void SetKernelSplit(KernelSplit split);
