#include "window/busy.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace {

// Binarizing into new memory takes 3.3 ns a pixel here, 0.22 s at 8192 x 8192;
// into memory kept from the last picture of the same size a tenth of that.
// The first binarizations of a picture are the slow ones, so they decide.
constexpr std::uint64_t kLongPicturePixels = 60'000'000;

// The one wait cursor of the program: shown while any guard is busy, except
// while a modal window opened since the first guard began is up.
class BusyState : public QObject {
public:
    void Begin()
    {
        if (depth_++ > 0)
            return;
        modalAtStart_ = QGuiApplication::modalWindow();
        qApp->installEventFilter(this);
        Show(true);
    }

    void End()
    {
        if (--depth_ > 0)
            return;
        qApp->removeEventFilter(this);
        Show(false);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
            Show(QGuiApplication::modalWindow() == modalAtStart_);
        return false;
    }

private:
    void Show(bool shown)
    {
        if (shown == shown_)
            return;
        shown_ = shown;
        if (shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }

    int depth_ = 0;
    bool shown_ = false;
    QPointer<QWindow> modalAtStart_;
};

BusyState& State()
{
    static BusyState state;
    return state;
}

// The sizes of the held pictures, biggest last.
std::multiset<std::uint64_t>& HeldPixels()
{
    static std::multiset<std::uint64_t> pixels;
    return pixels;
}

} // namespace

TBusyCursor::TBusyCursor(bool busy) : busy_(busy)
{
    if (busy_)
        State().Begin();
}

TBusyCursor::~TBusyCursor()
{
    if (busy_)
        State().End();
}

THeldPicture::THeldPicture() : entry_(HeldPixels().insert(0)) {}

THeldPicture::~THeldPicture()
{
    HeldPixels().erase(entry_);
}

void THeldPicture::SetPixels(std::uint64_t pixels)
{
    // Inserted before it is erased, so that a failing insert leaves the entry as it was.
    const auto entry = HeldPixels().insert(pixels);
    HeldPixels().erase(entry_);
    entry_ = entry;
}

bool PictureWorkTakesLong(std::uint64_t pixels)
{
    return pixels >= kLongPicturePixels;
}

bool HandlerTakesLong()
{
    const std::multiset<std::uint64_t>& pixels = HeldPixels();
    return !pixels.empty() && PictureWorkTakesLong(*pixels.rbegin());
}
