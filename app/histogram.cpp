/*
 * Ties a histogram window to the scroll bar and the left picture while it is open. A new bar
 * position goes straight to the window, a new picture goes through the worker that counts it, and
 * a click in the window comes back as a bar position, whose change then moves the window's line.
 * The window deletes itself when closed, so the signal handlers test its pointer first.
 */
#include "app/histogram.h"

#include <algorithm>

#include <QKeySequence>
#include <QScrollBar>

#include "app/histogramwindow.h"
#include "app/histogramworker.h"
#include "app/panemenu.h"
#include "core/translate.h"
#include "window/controls.h"
#include "window/events.h"
#include "window/image.h"
#include "window/onscreen.h"

THistogram::THistogram(TPaneMenu& menu, Components form)
    : form_(form), worker_(std::make_unique<HistogramWorker>([this](const LumaHistogram& counts) {
          if (window_)
              window_->SetCounts(counts);
      }))
{
    // A view of the picture, after the panes' own.
    menu.AddSeparator();
    menu.AddItem(QString::fromUtf8(_("Histogram")), QKeySequence(Qt::CTRL | Qt::Key_H), [] { return true; },
                 [this] { Open(); });
    auto* bar = static_cast<QScrollBar*>(form_.ScrollBar1->GetWidget());
    connect(bar, &QScrollBar::valueChanged, this, [this](int threshold) {
        if (window_)
            window_->SetThreshold(threshold);
    });
    connect(form_.Image1, &TImage::PictureChanged, this, [this] {
        if (window_)
            Count();
    });
}

// The window, the main window's child, goes with this: its clicks reach back here.
THistogram::~THistogram()
{
    // Null once the user has closed the window, and deleting null does nothing.
    delete window_.data();
}

HistogramWindow* THistogram::GetWindow() const
{
    return window_.data();
}

bool THistogram::Counting() const
{
    return worker_->Waiting();
}

// Open already, it is brought to the front.
void THistogram::Open()
{
    if (window_) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    window_ = new HistogramWindow(MainWindow(), [this](int luminance) {
        CallHandler([this, luminance] { MoveThresholdTo(luminance); });
    });
    window_->setAttribute(Qt::WA_DeleteOnClose);
    window_->SetThreshold(form_.ScrollBar1->GetPosition());
    // window_ is set before this, as a small picture's counts are delivered within the call and
    // would be dropped without a window.
    Count();
    window_->show();
}

void THistogram::Count()
{
    worker_->Count(form_.Image1->GetPicture()->GetBitmap());
}

// Within the bar's range, whose change binarizes.
void THistogram::MoveThresholdTo(int luminance)
{
    TScrollBar& bar = *form_.ScrollBar1;
    // On a bar from 0 to 248, a click at luminance 254 gives 248.
    bar.SetPosition(std::clamp(luminance, bar.GetMin(), bar.GetMax()));
}
