#pragma once

#include <memory>

#include "window/controls.h"
#include "window/dialogs.h"
#include "window/forms.h"
#include "window/image.h"

class TPageThreshold;
class TResultActions;

// "請載入圖檔!!" (please load a picture file), held as the program has always
// held it: Big5 text, code page 950. It is converted where it meets the box.
inline constexpr char kLoadPictureNotice[] = "\xBD\xD0\xB8\xFC\xA4\x4A\xB9\xCF\xC0\xC9!!";
inline constexpr unsigned kLoadPictureNoticeCodePage = 950;

// The main window. The form finds these fields and handlers by name when it
// reads the form description (Unit1.form.json).
class TForm1 : public TForm {
    Q_OBJECT
    Q_PROPERTY(TImage* Image1 MEMBER Image1)
    Q_PROPERTY(TImage* Image2 MEMBER Image2)
    Q_PROPERTY(TOpenPictureDialog* OpenPictureDialog1 MEMBER OpenPictureDialog1)
    Q_PROPERTY(TButton* Button1 MEMBER Button1)
    Q_PROPERTY(TButton* Button2 MEMBER Button2)
    Q_PROPERTY(TScrollBar* ScrollBar1 MEMBER ScrollBar1)
    Q_PROPERTY(TEdit* Edit1 MEMBER Edit1)
    Q_PROPERTY(TLabel* Label1 MEMBER Label1)

public:
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TOpenPictureDialog* OpenPictureDialog1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TScrollBar* ScrollBar1 = nullptr;
    TEdit* Edit1 = nullptr;
    TLabel* Label1 = nullptr;

    Q_INVOKABLE void Button1Click(TComponent* Sender);
    Q_INVOKABLE void Button2Click(TComponent* Sender);
    Q_INVOKABLE void ScrollBar1Change(TComponent* Sender);

    explicit TForm1(TComponent* Owner);
    ~TForm1() override;

    // Wires the result's menu, shortcuts and typed threshold to the components.
    void Loaded() override;

    TResultActions* GetResultActions() const { return resultActions_.get(); }
    TPageThreshold* GetPageThreshold() const { return pageThreshold_.get(); }

private:
    // These go before the components, which the base class destroys; the
    // page threshold first, whose item is in the result's menu.
    std::unique_ptr<TResultActions> resultActions_;
    std::unique_ptr<TPageThreshold> pageThreshold_;
};

extern TForm1* Form1;
