#pragma once

#include <cstdint>
#include <functional>

// Shows the wait cursor over all the program's windows while it lives, when
// made busy; does nothing otherwise. Guards nest. A box or dialog that opens
// meanwhile has the normal cursor, since then the program waits for the user.
class TBusyCursor {
public:
    explicit TBusyCursor(bool busy);
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool busy_;
};

// Hides the wait cursor while it lives, as a modal window does: for a window
// that waits for the user without blocking the others (a load's progress).
class TUserWindowUp {
public:
    TUserWindowUp();
    ~TUserWindowUp();
    TUserWindowUp(const TUserWindowUp&) = delete;
    TUserWindowUp& operator=(const TUserWindowUp&) = delete;
};

// Whether work is foreseen to take longer than a user waits without a sign
// (about 0.2 s). It runs on the window's thread, which cannot look at a
// clock meanwhile, so the time is told beforehand: from the pixels of the
// picture the work goes through, or for a handler, of the biggest picture
// of the application's panes, which it may go through pixel by pixel.
bool PictureWorkTakesLong(std::uint64_t pixels);
bool HandlerTakesLong();

// Runs an event's handler under the wait cursor when it is foreseen to take
// long: what the program puts around every handler (SetHandlerWrapper). The
// cursor ends with the handler, before the box of a failure opens, so that
// the box has the normal cursor.
void RunHandlerBusy(const std::function<void()>& handler);
