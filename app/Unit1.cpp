#include "app/Unit1.h"

#include "app/accessibletexts.h"
#include "app/busy.h"
#include "app/histogram.h"
#include "app/pagethreshold.h"
#include "app/panepicture.h"
#include "app/preview.h"
#include "app/resultactions.h"
#include "core/translate.h"
#include "formats/picture.h"
#include "imaging/binarize.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

TForm1::~TForm1() = default;

// Besides its own wiring, what the program gives the window layer: the wait
// cursor around the handlers, the controls' texts for screen readers, the panes' reader and their loads on a worker,
// the file dialog's preview.
void TForm1::Loaded()
{
    TForm::Loaded();
    SetHandlerWrapper(RunHandlerBusy);
    SetAccessibleTexts(*Image1, *Image2, *ScrollBar1, *Edit1);
    for (TImage* pane : {Image1, Image2}) {
        pane->GetPicture()->SetReader(ReadPicture);
        LoadOnWorker(*pane->GetPicture(), pane->GetWidget());
    }
    OpenPictureDialog1->SetPreview([](QWidget* dialog) { return new PicturePreview(dialog); });
    // The kinds the reader tells apart by their content, for the user to list.
    OpenPictureDialog1->AddFilter(std::string(_("Pictures (BMP, PNG, JPEG, TIFF)")) +
                                  "|*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.tif;*.tiff");
    resultActions_ = std::make_unique<TResultActions>(TResultActions::Components{
        GetWindow(), Image1, Image2, ScrollBar1, Edit1, OpenPictureDialog1,
        AnsiString(kLoadPictureNotice, kLoadPictureNoticeCodePage)});
    pageThreshold_ = std::make_unique<TPageThreshold>(
        resultActions_->GetMenu(),
        TPageThreshold::Components{Image1, Image2, AnsiString(kLoadPictureNotice, kLoadPictureNoticeCodePage),
                                  resultActions_.get()});
    histogram_ = std::make_unique<THistogram>(resultActions_->GetMenu(), THistogram::Components{Image1, ScrollBar1});
}

// Binarize: asks for a picture first when there is none, then binarizes
// all the same.
void TForm1::Button1Click(TComponent* Sender)
{
    if (Image1->GetPicture()->GetBitmap().Empty())
        ShowMessage(AnsiString(kLoadPictureNotice, kLoadPictureNoticeCodePage));
    ScrollBar1Change(Sender);
}

// Load: a file that cannot be read raises to the event dispatch, which shows
// the loader's message; the picture stays as it was.
void TForm1::Button2Click(TComponent*)
{
    if (OpenPictureDialog1->Execute())
        Image1->GetPicture()->LoadFromFile(OpenPictureDialog1->GetFileName());
}

// The binarization sequence, run at every change of the threshold.
void TForm1::ScrollBar1Change(TComponent*)
{
    const int threshold = ScrollBar1->GetPosition();
    Edit1->SetText(AnsiString().sprintf("%i", threshold));
    std::unique_ptr<TBitmap> result = BinarizeBitmap(Image1->GetPicture()->GetBitmap(), threshold);
    Image2->GetPicture()->Assign(*result);
    result.reset();
}
