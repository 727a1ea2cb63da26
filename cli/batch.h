#pragma once

#include "cli/options.h"

// Runs every input of options through ConvertFile, options.jobs at once,
// each job deciding, encoding and writing its file on its own thread; a
// single file, or one job at a time, gets the kernels' threads instead. One
// line on standard error for each input that fails, the progress line on a
// terminal, and with --report one line for each input in the inputs' order.
// Returns the exit status: 0 when every input was written, else 1.
int RunBatch(const Options& options);
