#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "split.h"

// Runs check once on each instruction set the kernels are compiled for and
// the machine has, the portable one included.
template <class Check>
void OnEveryTarget(Check check)
{
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        check();
    }
    hwy::SetSupportedTargetsForTest(0);
}

// OnEveryTarget with the picture's rows on one thread, and split over four.
template <class Check>
void OnEveryTargetAndSplit(Check check)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const SplitFor split(threads);
        OnEveryTarget(check);
    }
}
