#include "app/loadwait.h"

#include <cassert>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "app/busy.h"
#include "app/progresswindow.h"

namespace {

// Marks the one wait there may be at a time.
class OneWait {
public:
    OneWait()
    {
        assert(!waiting_ && "one load at a time");
        waiting_ = true;
    }
    ~OneWait() { waiting_ = false; }
    OneWait(const OneWait&) = delete;
    OneWait& operator=(const OneWait&) = delete;

private:
    static inline bool waiting_ = false;
};

// The events by which a user acts on a window, as a modal box holds them off.
bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Holds off the user's input to every window but the one allowed (the
// progress window). A window asked to close stays open and cancels the load;
// it closes once the hold ends, after the handler that loads has returned.
class InputHold : public QObject {
public:
    explicit InputHold(LoadProgress& progress) : progress_(progress) { qApp->installEventFilter(this); }

    ~InputHold() override
    {
        qApp->removeEventFilter(this);
        for (const QPointer<QWidget>& window : closeAsked_)
            if (window)
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }

    void Allow(QWidget* window) { allowed_ = window; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            return HoldClose(receiver, *event);
        return IsInput(event->type()) && !Allowed(receiver);
    }

private:
    // A shortcut (the progress window's Escape) belongs to its widget's window.
    bool Allowed(QObject* receiver) const
    {
        if (!allowed_)
            return false;
        if (const auto* window = qobject_cast<QWindow*>(receiver))
            return window == allowed_->windowHandle();
        for (QObject* object = receiver; object; object = object->parent())
            if (const auto* widget = qobject_cast<QWidget*>(object))
                return widget->window() == allowed_;
        return false;
    }

    // Only main windows: a tooltip or popup closes itself as it likes.
    bool HoldClose(QObject* receiver, QEvent& event)
    {
        auto* window = qobject_cast<QWidget*>(receiver);
        if (!window || !window->isWindow() || window->windowType() != Qt::Window)
            return false;
        progress_.Cancel();
        if (!closeAsked_.contains(window))
            closeAsked_.append(window);
        event.ignore();
        return true;
    }

    LoadProgress& progress_;
    QPointer<QWidget> allowed_;
    QList<QPointer<QWidget>> closeAsked_;
};

// The signs of a long load, each after its delay: the wait cursor, then the
// progress window, whose Cancel cancels the load.
class Signs {
public:
    Signs(const QString& fileName, QWidget* owner, const LoadSignDelays& delays, LoadProgress& progress,
          InputHold& hold)
    {
        cursorTimer_.setSingleShot(true);
        QObject::connect(&cursorTimer_, &QTimer::timeout, [this] { cursor_.emplace(true); });
        cursorTimer_.start(delays.cursor);
        windowTimer_.setSingleShot(true);
        QObject::connect(&windowTimer_, &QTimer::timeout,
                         [this, fileName, owner, &progress, &hold] { ShowWindow(fileName, owner, progress, hold); });
        windowTimer_.start(delays.window);
    }

    ~Signs() { delete window_; }
    Signs(const Signs&) = delete;
    Signs& operator=(const Signs&) = delete;

private:
    void ShowWindow(const QString& fileName, QWidget* owner, LoadProgress& progress, InputHold& hold)
    {
        // Qt lets no exception through its loop; without the window (no
        // memory for it) the load goes on all the same.
        try {
            window_ = ShowLoadProgress(fileName, progress, owner);
        } catch (...) {
            return;
        }
        hold.Allow(window_);
        userWindow_.emplace();
    }

    QTimer cursorTimer_;
    QTimer windowTimer_;
    std::optional<TBusyCursor> cursor_;
    std::optional<TUserWindowUp> userWindow_; // the cursor over the progress window is the normal one
    // Owned here, and by its owner's window too: whichever ends first takes it along.
    QPointer<QProgressDialog> window_;
};

// The decoding thread. Its end cancels a decode still running (the program
// quits) and waits for it, which stops at its next report.
class Worker {
public:
    Worker(std::function<void()> work, LoadProgress& progress) : progress_(progress), thread_(std::move(work)) {}

    ~Worker()
    {
        progress_.Cancel();
        thread_.join();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    LoadProgress& progress_;
    std::thread thread_;
};

} // namespace

TBitmap WaitForLoad(const QString& fileName, QWidget* owner, const LoadSignDelays& delays,
                    const std::function<TBitmap(LoadProgress&)>& decode)
{
    const OneWait one;
    LoadProgress progress;
    InputHold hold(progress);
    QEventLoop loop;
    std::optional<TBitmap> bitmap;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            bitmap.emplace(decode(progress));
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    bool cancelled = false;
    {
        std::optional<Worker> worker;
        try {
            worker.emplace(work, progress);
        } catch (const std::system_error&) {
            // The system has no thread to spare: the load runs here, as a
            // wait without painting.
            return decode(progress);
        }
        const Signs signs(fileName, owner, delays, progress, hold);
        loop.exec();
        // A decode that ended as the user cancelled counts as cancelled.
        cancelled = progress.Cancelled();
    }
    if (cancelled)
        throw LoadCancelled{};
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*bitmap);
}
