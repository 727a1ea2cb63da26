#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QFileDialog>
#include <QGroupBox>
#include <QString>
#include <QStringList>

#include "core/ansistring.h"
#include "core/exception.h"
#include "window/component.h"

// What the program shows beside the file dialog's list: the file highlighted
// there, its picture fitted into a square that gives up room when the screen
// has too little for the dialog.
class TFilePreview : public QGroupBox {
    Q_OBJECT

public:
    // The square's side when the screen has room for it.
    static constexpr int kLargestSide = 256;

    using QGroupBox::QGroupBox;

    // Shows the file at path; an empty path or a folder clears the preview.
    virtual void Show(const QString& path) = 0;
    // Fits the picture into a square of side pixels, from now on.
    virtual void SetSide(int side) = 0;
};

// The file chooser for pictures. Filter is written as "Description|pattern;pattern|...".
class TOpenPictureDialog : public TComponent {
    Q_OBJECT
    Q_PROPERTY(AnsiString Filter MEMBER filter_)

public:
    using TComponent::TComponent;

    // Shows the dialog modally, in the folder of the picture chosen last, with
    // a preview of the highlighted picture; true when the user chose a file.
    bool Execute();
    AnsiString GetFileName() const { return fileName_; }
    // Adds entries, written as Filter is, after those of Filter; the dialog
    // opens with Filter's first entry all the same.
    void AddFilter(const AnsiString& filter) { moreFilters_.push_back(filter); }
    // The folder the dialog opens in; the save dialog starts there too.
    QString StartFolder() const;

    // Makes the preview beside the list, a child of dialog, each time the
    // dialog opens; the program gives it. None until then.
    using PreviewMaker = std::function<TFilePreview*(QWidget* dialog)>;
    void SetPreview(PreviewMaker maker) { makePreview_ = std::move(maker); }

private:
    void AddPreview(QFileDialog& dialog) const;
    static void FitColumns(QFileDialog& dialog);

    AnsiString filter_;
    std::vector<AnsiString> moreFilters_;
    AnsiString fileName_;
    PreviewMaker makePreview_;
};

// The filter in Qt's form, one "Description (patterns)" per entry. Patterns
// match letters in either case, as users of case-insensitive systems expect.
QStringList ToQtNameFilters(const AnsiString& filter);

// Qt's file dialogs keep their folders and column widths in Qt's user
// settings (QtProject.conf) when they close, and start from them the next
// time; this program stores nothing between runs, so those settings are sent
// nowhere. Called before a file dialog is made.
void KeepNoDialogSettings();

// How the program's file dialogs open, to open a file or to save one: Qt's
// own dialog everywhere, so that it looks and behaves the same on every
// desktop, each filter shown by its description alone, in folder.
void SetUpFileDialog(QFileDialog& dialog, QFileDialog::AcceptMode mode, const QStringList& filters,
                     const QString& folder);

// A modal box with the text and one button to dismiss it, captioned with the
// application's title.
void ShowMessage(const AnsiString& text);

// The application's exception display: the exception's message in a modal
// error box captioned with the application's title; returns when the user
// has dismissed it.
void ShowException(const Exception& exception);
