#include "app/busy.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include "window/application.h"
#include "window/image.h"

namespace {

// Binarizing into new memory takes 3.3 ns a pixel here, 0.22 s at 8192 x 8192;
// into memory kept from the last picture of the same size a tenth of that.
// The first binarizations of a picture are the slow ones, so they decide.
constexpr std::uint64_t kLongPicturePixels = 60'000'000;

// The one wait cursor of the program: shown while any guard is busy, except
// while a modal window opened since the first guard began is up, or a window
// that waits for the user.
class BusyState : public QObject {
public:
    void Begin()
    {
        if (depth_++ == 0) {
            modalAtStart_ = QGuiApplication::modalWindow();
            qApp->installEventFilter(this);
        }
        Update();
    }

    void End()
    {
        if (--depth_ == 0)
            qApp->removeEventFilter(this);
        Update();
    }

    void AddUserWindow(int change)
    {
        userWindows_ += change;
        Update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
            Update();
        return false;
    }

private:
    void Update() { Show(depth_ > 0 && userWindows_ == 0 && QGuiApplication::modalWindow() == modalAtStart_); }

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
    int userWindows_ = 0;
    bool shown_ = false;
    QPointer<QWindow> modalAtStart_;
};

BusyState& State()
{
    static BusyState state;
    return state;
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

TUserWindowUp::TUserWindowUp()
{
    State().AddUserWindow(1);
}

TUserWindowUp::~TUserWindowUp()
{
    State().AddUserWindow(-1);
}

bool PictureWorkTakesLong(std::uint64_t pixels)
{
    return pixels >= kLongPicturePixels;
}

bool HandlerTakesLong()
{
    std::uint64_t most = 0;
    if (Application)
        for (TImage* pane : Application->findChildren<TImage*>()) {
            const TBitmap& bitmap = pane->GetPicture()->GetBitmap();
            most = std::max(most, std::uint64_t(bitmap.GetWidth()) * std::uint64_t(bitmap.GetHeight()));
        }
    return PictureWorkTakesLong(most);
}

void RunHandlerBusy(const std::function<void()>& handler)
{
    const TBusyCursor busy(HandlerTakesLong());
    handler();
}
