#pragma once

#include <string>

#include "cli/convert.h"
#include "cli/plan.h"

// One line of --report for a job and its outcome: a JSON object with input,
// output, width, height, method, threshold (null for the local methods),
// the local methods' parameters, despeckle, milliseconds and error (null, or
// the message), ending in a newline.
std::string ReportLine(const Job& job, const Outcome& outcome);

// text as a JSON string, quotes included. Bytes that are not UTF-8 (a file's
// name may hold any) are passed through as they are.
std::string JsonString(const std::string& text);
