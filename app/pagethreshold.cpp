#include "app/pagethreshold.h"

#include <algorithm>

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "app/busy.h"
#include "app/pagethresholddialog.h"
#include "app/pagethresholdworker.h"
#include "app/panemenu.h"
#include "core/pool.h"
#include "core/translate.h"
#include "window/dialogs.h"
#include "window/events.h"
#include "window/image.h"
#include "window/onscreen.h"

namespace {

std::uint64_t PixelCount(const TBitmap& bitmap)
{
    return std::uint64_t(bitmap.GetWidth()) * std::uint64_t(bitmap.GetHeight());
}

// The local thresholds binarize 6 MP within a frame on 4 cores; beyond
// what the kernels' threads do in one, the window's thread would be held.
std::uint64_t& PixelsDoneAtOnce()
{
    static std::uint64_t pixels = std::uint64_t{6'000'000} * std::min(CurrentKernelSplit().threads, 4) / 4;
    return pixels;
}

// Where the views' items begin.
QAction* FirstSeparator(const QMenu& menu)
{
    for (QAction* item : menu.actions())
        if (item->isSeparator())
            return item;
    return nullptr;
}

bool DoneAtOnce(const TBitmap& picture)
{
    return PixelCount(picture) <= PixelsDoneAtOnce();
}

} // namespace

void TPageThreshold::SetPixelsDoneAtOnce(std::uint64_t pixels)
{
    PixelsDoneAtOnce() = pixels;
}

TPageThreshold::TPageThreshold(TPaneMenu& menu, Components form) : form_(std::move(form))
{
    const auto hasPicture = [this] { return !form_.Image1->GetPicture()->Empty(); };
    // Beside the automatic threshold, before the views.
    menu.AddItem(QString::fromUtf8(_("Page threshold…")), QKeySequence(Qt::CTRL | Qt::Key_L), hasPicture,
                 [this] { Open(); }, FirstSeparator(*menu.GetMenu()));
}

// The dialog goes first: its worker's deliveries reach back into this.
TPageThreshold::~TPageThreshold()
{
    delete dialog_.data();
}

// With no picture, the notice the binarize button gives, and nothing else.
void TPageThreshold::Open()
{
    const TBitmap& picture = form_.Image1->GetPicture()->GetBitmap();
    if (picture.Empty())
        return ShowMessage(form_.loadPictureNotice);
    picture_ = std::make_shared<const TBitmap>(picture);
    before_ = form_.Image2->GetPicture()->GetBitmap();
    if (!worker_)
        worker_ = std::make_unique<PageThresholdWorker>(
            *this, [this](unsigned generation, const TBitmap& result) { Show(generation, result); });
    const PageSettings settings =
        kept_.value_or(WithDefaults({}, PageMethod::Sauvola, picture.GetWidth()));
    dialog_ = new PageThresholdDialog(MainWindow(), settings, picture.GetWidth(), picture.GetHeight(),
                                      [this] { CallHandler([this] { Preview(); }); });
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this, [this] { CallHandler([this] { Keep(); }); });
    connect(dialog_, &QDialog::rejected, this, [this] { CallHandler([this] { PutBack(); }); });
    dialog_->open();
    Preview();
}

// The result of the settings as they are now: at once, or from the worker
// once it has it.
void TPageThreshold::Preview()
{
    const PageSettings settings = dialog_->Settings();
    if (DoneAtOnce(*picture_)) {
        worker_->Drop();
        return Show(0, PageThresholded(*picture_, settings));
    }
    worker_->Request([picture = picture_, settings] { return PageThresholded(*picture, settings); });
}

void TPageThreshold::Show(unsigned generation, const TBitmap& result)
{
    form_.Image2->GetPicture()->Assign(result);
    emit Shown(generation);
}

// The result of the settings taken, waited for if the worker has it still.
void TPageThreshold::Keep()
{
    kept_ = dialog_->Settings();
    try {
        const TBusyCursor busy(worker_->Waiting());
        worker_->Finish();
    } catch (...) {
        PutBack();
        throw;
    }
    picture_.reset();
    before_ = TBitmap();
}

void TPageThreshold::PutBack()
{
    worker_->Drop();
    form_.Image2->GetPicture()->Assign(before_);
    picture_.reset();
    before_ = TBitmap();
}
