#pragma once

#include <cstdint>

class QObject;

// Whether work is foreseen to take longer than a user waits without a sign
// (about 0.2 s). The program does its work on the window's own thread and
// cannot look at a clock meanwhile, so the time is told beforehand from the
// size: of the file a load reads, or of the picture a handler goes through.
bool LoadTakesLong(std::uint64_t fileBytes);
bool PictureWorkTakesLong(std::uint64_t pixels);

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

// A component holding a picture that its form's handlers may go through
// pixel by pixel: a picture pane.
class TPictureHolder {
public:
    virtual std::uint64_t GetPixelCount() const = 0;

protected:
    ~TPictureHolder() = default;
};

// Whether a handler of form is foreseen to take long: the form holds a
// picture so big that going through it does.
bool HandlerTakesLong(const QObject& form);
