#include "app/pagethreshold.h"

#include <algorithm>
#include <array>
#include <chrono>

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

// How long each method takes on the window's thread, learnt from the moves
// done there: a move is done at once when it is foreseen to fit in a frame,
// else on the worker. The first guesses are the kernels' nanoseconds a pixel
// on four cores, as measured; the machine that runs them tells the rest.
class MoveCosts {
public:
    bool FitInAFrame(PageMethod method, std::uint64_t pixels) const
    {
        if (forced_)
            return pixels <= *forced_;
        return static_cast<double>(pixels) * nsPerPixel_[Index(method)] <= kFrameNs;
    }

    void Took(PageMethod method, std::uint64_t pixels, std::chrono::steady_clock::duration time)
    {
        if (pixels > 0)
            nsPerPixel_[Index(method)] = std::chrono::duration<double, std::nano>(time).count() / pixels;
    }

    void Force(std::uint64_t pixels) { forced_ = pixels; }

private:
    static constexpr double kFrameNs = 16e6;
    static constexpr std::array<double, 4> kOnFourCores{13, 33, 2.5, 5.5};

    static std::size_t Index(PageMethod method) { return static_cast<std::size_t>(method); }

    std::optional<std::uint64_t> forced_; // pixels done at once, for tests
    std::array<double, 4> nsPerPixel_ = [] {
        std::array<double, 4> guesses = kOnFourCores;
        for (double& guess : guesses)
            guess *= 4.0 / std::max(1, CurrentKernelSplit().threads);
        return guesses;
    }();
};

MoveCosts& Costs()
{
    static MoveCosts costs;
    return costs;
}

// Where the views' items begin.
QAction* FirstSeparator(const QMenu& menu)
{
    for (QAction* item : menu.actions())
        if (item->isSeparator())
            return item;
    return nullptr;
}

} // namespace

void TPageThreshold::SetPixelsDoneAtOnce(std::uint64_t pixels)
{
    Costs().Force(pixels);
}

TPageThreshold::TPageThreshold(TPaneMenu& menu, Components form) : form_(std::move(form))
{
    const auto hasPicture = [this] { return !form_.Image1->GetPicture()->Empty(); };
    // Beside the automatic threshold, before the views.
    menu.AddItem(QString::fromUtf8(_("Page threshold…")), QKeySequence(Qt::CTRL | Qt::Key_L), hasPicture,
                 [this] { Open(); }, FirstSeparator(*menu.GetMenu()));
}

// The dialog, the window's child, goes with this: its changes reach back here.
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
    beforeOrigin_ = form_.results->GetResultOrigin();
    if (!worker_)
        worker_ = std::make_unique<PageThresholdWorker>(
            [this](unsigned generation, const TBitmap& result) { Show(generation, result); });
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
    const std::uint64_t pixels = PixelCount(*picture_);
    if (Costs().FitInAFrame(settings.method, pixels)) {
        worker_->Drop();
        const auto start = std::chrono::steady_clock::now();
        const TBitmap result = PageThresholded(*picture_, settings);
        Costs().Took(settings.method, pixels, std::chrono::steady_clock::now() - start);
        return Show(0, result);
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
    form_.results->SetResultOrigin(beforeOrigin_);
    picture_.reset();
    before_ = TBitmap();
}
