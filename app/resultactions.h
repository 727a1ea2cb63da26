#pragma once

#include <cstdint>

#include <QObject>

#include "core/ansistring.h"

class QWidget;
class TEdit;
class TEditCommit;
class TImage;
class TOpenPictureDialog;
class TPaneMenu;
class TScrollBar;

// What the main window offers beside its three handlers, reached from the
// panes' context menu and the keyboard: saving and copying the result, the
// automatic threshold, and a threshold typed into the threshold box. It works
// through the form's components, and moves the threshold only through the
// scroll bar, whose change binarizes as always. It must go before the
// form's components do (a box that loses the focus as it goes still reports
// it).
class TResultActions : public QObject {
    Q_OBJECT

public:
    // The main form's window and the components these work through.
    struct Components {
        QWidget* window;
        TImage* Image1; // the picture
        TImage* Image2; // the result
        TScrollBar* ScrollBar1;
        TEdit* Edit1;
        TOpenPictureDialog* OpenPictureDialog1;
        AnsiString loadPictureNotice; // what the binarize button says with no picture
    };

    explicit TResultActions(Components form);

    // The panes' menu, for items of the view to join.
    TPaneMenu& GetMenu() { return *menu_; }

    // Which load of which file the right pane's result was made after: taken
    // by whoever puts an earlier result back (a dialog's Cancel), so that it
    // is still known as a result of the picture it was made of.
    struct ResultOrigin {
        std::uint64_t loads = 0;
        AnsiString file;
    };
    ResultOrigin GetResultOrigin() const { return {resultLoads_, resultFile_}; }
    void SetResultOrigin(const ResultOrigin& origin);

private:
    void FollowLoads();
    bool ResultOfAnotherPicture() const;
    bool AskForOtherResult(const char* question) const;
    void CopyResult();
    void SaveResult();
    void AutomaticThreshold();
    void CommitThreshold(bool byReturn);
    void ShowThreshold();
    void MoveThresholdTo(int threshold);

    Components form_;
    TPaneMenu* menu_;
    TEditCommit* typing_;
    // Loads into the left pane so far, and those the result was made after,
    // from the file named.
    std::uint64_t loads_ = 0;
    std::uint64_t resultLoads_ = 0;
    AnsiString resultFile_;
};
