#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// The progress of a batch, one line on a terminal redrawn in place: files
// done of the total, pages a second and the time left. Not thread-safe: the
// batch calls it under its own lock.
class ProgressLine {
public:
    // Draws nothing unless shown (standard error is a terminal and -q was not given).
    ProgressLine(std::FILE* stream, int total, bool shown);

    // One more file done.
    void Done();
    // Takes the line away, so that a message can be printed in its place.
    void Clear();
    // Puts the line back after a message.
    void Redraw();

private:
    std::string Text() const;

    std::FILE* stream_;
    int total_;
    bool shown_;
    int done_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
