#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

// One input and where its result goes.
struct Job {
    std::string input;  // "-" is standard input
    std::string output; // "-" is standard output
    // Why it is not done at all, decided before any is: its output is an
    // input file, or another input's output too. Empty for a job to do.
    std::string refusal;
};

// The output's name for input: in -o's folder, or beside the input without
// -o, the input's name with the format's suffix in place of its own.
std::string OutputNameFor(const std::string& input, const Options& options);

// A job for each input, in their order. An output that is one of the input
// files (the same file, whatever the path: same device and inode) or the
// output of an earlier input is refused, so that no input is ever written
// over and no result replaces another.
std::vector<Job> PlanJobs(const Options& options);
