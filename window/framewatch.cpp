#include "window/framewatch.h"

#include <utility>

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, std::function<void(const QMargins&)> framed)
        : QObject(&window), window_(window.windowHandle()), framed_(std::move(framed))
    {
        window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window_->isExposed()) {
            window_->removeEventFilter(this);
            deleteLater();
            framed_(window_->frameMargins());
        }
        return false;
    }

private:
    QWindow* window_;
    std::function<void(const QMargins&)> framed_;
};

} // namespace

// A window exposed already (a platform that exposes as it shows) has the
// frame it gets: a later expose (a window restored from its icon) must not
// place it again.
void WhenFramed(QWidget& window, std::function<void(const QMargins& frame)> framed)
{
    QWindow* handle = window.windowHandle();
    if (handle && handle->isExposed())
        framed(handle->frameMargins());
    else if (handle)
        new FrameWatch(window, std::move(framed));
}
