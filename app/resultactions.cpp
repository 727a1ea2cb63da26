#include "app/resultactions.h"

#include <optional>

#include <QFileInfo>
#include <QPointer>

#include "app/busy.h"
#include "app/clipboard.h"
#include "app/panemenu.h"
#include "app/savedialog.h"
#include "core/translate.h"
#include "imaging/otsu.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/editcommit.h"
#include "window/events.h"
#include "window/image.h"
#include "window/messagebox.h"
#include "window/qtext.h"

namespace {

QString Text(const char* message)
{
    return QString::fromUtf8(message);
}

std::uint64_t PixelCount(const TBitmap& bitmap)
{
    return std::uint64_t(bitmap.GetWidth()) * std::uint64_t(bitmap.GetHeight());
}

// A whole number from min to max, digits only (a Chinese keyboard's
// full-width digits too), with spaces around it allowed.
std::optional<int> ParseThreshold(const QString& text, int min, int max)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c.digitValue() < 0)
            return std::nullopt;
        value = 10 * value + c.digitValue();
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

TResultActions::TResultActions(Components form) : form_(std::move(form)), menu_(new TPaneMenu(form_.window, this))
{
    const auto hasResult = [this] { return !form_.Image2->GetPicture()->Empty(); };
    const auto hasPicture = [this] { return !form_.Image1->GetPicture()->Empty(); };
    menu_->AddItem(Text(_("Copy result")), QKeySequence::Copy, hasResult, [this] { CopyResult(); });
    menu_->AddItem(Text(_("Save result as…")), QKeySequence::Save, hasResult, [this] { SaveResult(); });
    menu_->AddItem(Text(_("Automatic threshold")), QKeySequence(Qt::CTRL | Qt::Key_T), hasPicture,
                   [this] { AutomaticThreshold(); });
    // The panes share their view, so setting it on one sets it on both.
    menu_->AddSeparator();
    const auto fitted = [this] { return form_.Image1->GetFitted(); };
    menu_->AddItem(Text(_("Fit in pane")), QKeySequence(Qt::CTRL | Qt::Key_0), [fitted] { return !fitted(); },
                   [this] { form_.Image1->SetFitted(true); });
    menu_->AddItem(Text(_("Actual size")), QKeySequence(Qt::CTRL | Qt::Key_1),
                   [this, fitted] { return fitted() || form_.Image1->GetZoom() != 1; },
                   [this] { form_.Image1->SetFitted(false); });
    menu_->AddItem(Text(_("Zoom in")), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                   [this] { return form_.Image1->CanZoomIn(); }, [this] { form_.Image1->ZoomIn(); });
    menu_->AddItem(Text(_("Zoom out")), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                   [this] { return form_.Image1->CanZoomOut(); }, [this] { form_.Image1->ZoomOut(); });
    menu_->AttachTo(form_.Image1->GetWidget());
    menu_->AttachTo(form_.Image2->GetWidget());
    FollowLoads();

    typing_ = new TEditCommit(*form_.Edit1, this);
    connect(typing_, &TEditCommit::Committed, this,
            [this](bool byReturn) { CallHandler([&] { CommitThreshold(byReturn); }); });
    connect(typing_, &TEditCommit::Abandoned, this, [this] { ShowThreshold(); });
}

// Counts the left pane's loads, and notes which of them each result of the
// right pane was made after (its pane changes only by a binarization).
void TResultActions::FollowLoads()
{
    // The panes outlive this object.
    const QPointer<TResultActions> self(this);
    TPicture& picture = *form_.Image1->GetPicture();
    picture.OnLoad = [self, loaded = std::move(picture.OnLoad)] {
        if (self)
            ++self->loads_;
        if (loaded)
            loaded();
    };
    TPicture& result = *form_.Image2->GetPicture();
    result.OnChange = [self, changed = std::move(result.OnChange)] {
        if (self) {
            self->resultLoads_ = self->loads_;
            self->resultFile_ = self->form_.Image1->GetPicture()->GetFileName();
        }
        if (changed)
            changed();
    };
}

void TResultActions::SetResultOrigin(const ResultOrigin& origin)
{
    resultLoads_ = origin.loads;
    resultFile_ = origin.file;
}

// The right pane keeps its result over a load until the next binarization:
// then it shows a picture the left pane no longer does. The same file loaded
// again counts as the same picture.
bool TResultActions::ResultOfAnotherPicture() const
{
    return resultLoads_ != loads_ && resultFile_ != form_.Image1->GetPicture()->GetFileName();
}

// Asks question, which names the result's picture and the left pane's, as
// their files' names, or their paths where the names are the same.
bool TResultActions::AskForOtherResult(const char* question) const
{
    const QString now = ToQString(form_.Image1->GetPicture()->GetFileName());
    QString before = ToQString(resultFile_);
    QString shownNow = QFileInfo(now).fileName();
    QString shownBefore = QFileInfo(before).fileName();
    if (shownNow == shownBefore) {
        shownNow = now;
        shownBefore = before;
    }
    return AskApplicationQuestion(
        QString::fromStdString(Format(question, shownBefore.toStdString().c_str(), shownNow.toStdString().c_str())));
}

// A threshold typed and not yet committed is committed first, so that what
// is copied is what the box says; a result of another picture is copied only
// once the user says so.
void TResultActions::CopyResult()
{
    typing_->CommitTyping();
    const TBitmap& result = form_.Image2->GetPicture()->GetBitmap();
    if (result.Empty())
        return ShowMessage(AnsiString(_("There is no result to copy yet.")));
    if (ResultOfAnotherPicture() &&
        !AskForOtherResult(_("The result shown is of %s, not of %s. Copy it anyway?")))
        return;
    const TBusyCursor busy(PictureWorkTakesLong(PixelCount(result)));
    CopyResultToClipboard(result);
}

void TResultActions::SaveResult()
{
    typing_->CommitTyping();
    const TBitmap& result = form_.Image2->GetPicture()->GetBitmap();
    if (result.Empty())
        return ShowMessage(AnsiString(_("There is no result to save yet.")));
    if (ResultOfAnotherPicture() &&
        !AskForOtherResult(_("The result shown is of %s, not of %s. Save it anyway?")))
        return;
    const std::optional<TSaveChoice> choice = ExecuteSaveResultDialog(form_.OpenPictureDialog1->StartFolder());
    if (!choice)
        return;
    const TBusyCursor busy(PictureWorkTakesLong(PixelCount(result)));
    SaveResultFile(result, *choice);
}

// Otsu's threshold of the left picture; with no picture, the notice the
// binarize button gives, and no threshold of its own.
void TResultActions::AutomaticThreshold()
{
    typing_->CommitTyping();
    const TBitmap& picture = form_.Image1->GetPicture()->GetBitmap();
    if (picture.Empty())
        return ShowMessage(form_.loadPictureNotice);
    TScrollBar& bar = *form_.ScrollBar1;
    int threshold = bar.GetPosition();
    {
        const TBusyCursor busy(PictureWorkTakesLong(PixelCount(picture)));
        // A picture of one luminance has no threshold of its own: the bar stays.
        threshold = OtsuThreshold(picture, threshold);
    }
    MoveThresholdTo(threshold);
}

// A valid number moves the bar; Return on the bar's own position binarizes
// at it all the same, as the binarize button would. Anything else puts the
// bar's position back.
void TResultActions::CommitThreshold(bool byReturn)
{
    TScrollBar& bar = *form_.ScrollBar1;
    const std::optional<int> typed = ParseThreshold(ToQString(form_.Edit1->GetText()), bar.GetMin(), bar.GetMax());
    if (typed && (*typed != bar.GetPosition() || byReturn))
        MoveThresholdTo(*typed);
    else
        ShowThreshold();
}

// The box as the binarization shows it.
void TResultActions::ShowThreshold()
{
    form_.Edit1->SetText(AnsiString().sprintf("%i", form_.ScrollBar1->GetPosition()));
}

// The bar's change binarizes; a bar already there binarizes all the same.
void TResultActions::MoveThresholdTo(int threshold)
{
    TScrollBar& bar = *form_.ScrollBar1;
    if (bar.GetPosition() == threshold)
        bar.OnChange(&bar);
    else
        bar.SetPosition(threshold);
}
