#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include "app/pagethresholdsettings.h"
#include "app/resultactions.h"
#include "core/ansistring.h"
#include "core/bitmap.h"

class PageThresholdDialog;
class PageThresholdWorker;
class QWidget;
class TImage;
class TPaneMenu;

// The page threshold, a binarization for pages whose light or paper is
// uneven: its item in the panes' menu opens a dialog of its settings, and
// the result pane shows the picture binarized with them as they move. OK
// keeps that result, which is then the result as any other is (saved and
// copied as it stands, until the threshold's scroll bar moves); Cancel puts
// back what the pane held before. Settings whose result takes longer than a
// frame are binarized on a worker, the newest settings winning.
class TPageThreshold : public QObject {
    Q_OBJECT

public:
    struct Components {
        TImage* Image1; // the picture
        TImage* Image2; // the result
        AnsiString loadPictureNotice; // what the binarize button says with no picture
        TResultActions* results;      // told where a result put back came from
    };

    TPageThreshold(TPaneMenu& menu, Components form);
    ~TPageThreshold() override;

    // For tests: pictures of more pixels than this are binarized on the
    // worker from now on, whatever the methods take.
    static void SetPixelsDoneAtOnce(std::uint64_t pixels);

signals:
    // The result pane shows the result of the settings of that generation
    // (counted by the worker).
    void Shown(unsigned generation);

private:
    void Open();
    void Preview();
    void Show(unsigned generation, const TBitmap& result);
    void Keep();
    void PutBack();

    Components form_;
    std::optional<PageSettings> kept_; // the settings the user took last
    QPointer<PageThresholdDialog> dialog_;
    std::shared_ptr<const TBitmap> picture_; // while the dialog is open
    TBitmap before_;                         // the result pane's picture then
    TResultActions::ResultOrigin beforeOrigin_; // and where it came from
    std::unique_ptr<PageThresholdWorker> worker_;
};
