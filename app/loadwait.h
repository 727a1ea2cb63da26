#pragma once

#include <chrono>
#include <functional>

#include "core/bitmap.h"
#include "core/loadprogress.h"

class QString;
class QWidget;

// When the signs of a long load show: the wait cursor, then the progress window.
struct LoadSignDelays {
    std::chrono::milliseconds cursor{150};
    std::chrono::milliseconds window{500};
};

// Runs decode on a thread of its own and waits for it in an event loop, so
// that the windows go on painting. The user's input to them is held off
// meanwhile, as under a modal box; a request to close one cancels the load
// and closes the window once the wait is over. Past delays.window a progress
// window over owner's window names fileName and offers Cancel (Escape too).
// Returns decode's bitmap or raises what decode raised: LoadCancelled once
// the load is cancelled. One wait at a time.
TBitmap WaitForLoad(const QString& fileName, QWidget* owner, const LoadSignDelays& delays,
                    const std::function<TBitmap(LoadProgress&)>& decode);
