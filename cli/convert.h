#pragma once

#include <optional>
#include <string>

#include "cli/memoryshare.h"
#include "cli/method.h"
#include "cli/options.h"
#include "cli/plan.h"

// What became of one job.
struct Outcome {
    int width = 0;
    int height = 0;
    MethodUsed used;
    double milliseconds = 0;
    std::optional<std::string> error; // the one line that says why it failed
};

// Does job: reads its input with the window's readers, memory check and
// messages, its share of memory held beside the other jobs' in memory until
// it ends, binarizes it as options say, encodes it in the chosen format and
// writes it whole (WriteFileWhole), or to standard output. Raises nothing: a
// failure is the outcome's error, in the user's language.
Outcome ConvertFile(const Job& job, const Options& options, MemoryShare& memory);
