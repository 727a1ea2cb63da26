#pragma once

#include <cstdint>
#include <set>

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

// A picture that the handlers may go through pixel by pixel (a pane's),
// counted while it lives with the size it was last given.
class THeldPicture {
public:
    THeldPicture();
    ~THeldPicture();
    THeldPicture(const THeldPicture&) = delete;
    THeldPicture& operator=(const THeldPicture&) = delete;

    void SetPixels(std::uint64_t pixels);

private:
    std::multiset<std::uint64_t>::iterator entry_;
};

// Whether work is foreseen to take longer than a user waits without a sign
// (about 0.2 s). It runs on the window's thread, which cannot look at a
// clock meanwhile, so the time is told beforehand: from the pixels of the
// picture the work goes through, or for a handler, of the biggest held.
bool PictureWorkTakesLong(std::uint64_t pixels);
bool HandlerTakesLong();
