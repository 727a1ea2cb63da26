#pragma once

#include <QString>
#include <QStringList>

#include "core/ansistring.h"
#include "core/exception.h"
#include "window/component.h"

class QFileDialog;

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
    // The folder the dialog opens in; the save dialog starts there too.
    QString StartFolder() const;

private:
    static void AddPreview(QFileDialog& dialog);
    static void FitColumns(QFileDialog& dialog);

    AnsiString filter_;
    AnsiString fileName_;
};

// The filter in Qt's form, one "Description (patterns)" per entry. Patterns
// match letters in either case, as users of case-insensitive systems expect.
QStringList ToQtNameFilters(const AnsiString& filter);

// Qt's file dialogs keep their folders and column widths in Qt's user
// settings (QtProject.conf) when they close, and start from them the next
// time; this program stores nothing between runs, so those settings are sent
// nowhere. Called before a file dialog is made.
void KeepNoDialogSettings();

// The caption of the application's boxes: the program's own name.
QString ApplicationTitle();

// A modal box with the text and one button to dismiss it, captioned with the
// application's title.
void ShowMessage(const AnsiString& text);

// The application's exception display: the exception's message in a modal
// error box captioned with the application's title; returns when the user
// has dismissed it.
void ShowException(const Exception& exception);
