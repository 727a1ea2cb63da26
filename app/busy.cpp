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
