#include "window/busy.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace {

// Measured here (bench/load_bench, bench/binarize_bench and a 16384 x 16384
// file): a 24-bit file loads at 1.2 ns a byte, an RLE8 one at 2.3 ns, an
// embedded PNG at 11 ns, the slowest kind, which passes 0.2 s at 18 MB.
constexpr std::uint64_t kLongLoadBytes = std::uint64_t{16} << 20;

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

bool LoadTakesLong(std::uint64_t fileBytes)
{
    return fileBytes >= kLongLoadBytes;
}

bool PictureWorkTakesLong(std::uint64_t pixels)
{
    return pixels >= kLongPicturePixels;
}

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

bool HandlerTakesLong(const QObject& form)
{
    std::uint64_t largest = 0;
    for (const QObject* component : form.findChildren<QObject*>(Qt::FindDirectChildrenOnly))
        if (const auto* holder = dynamic_cast<const TPictureHolder*>(component))
            largest = std::max(largest, holder->GetPixelCount());
    return PictureWorkTakesLong(largest);
}
