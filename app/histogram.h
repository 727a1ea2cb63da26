#pragma once

#include <memory>

#include <QObject>
#include <QPointer>

class HistogramWindow;
class HistogramWorker;
class TImage;
class TPaneMenu;
class TScrollBar;

// The histogram of the left picture's luminances with the threshold on it,
// in a window of its own beside the main one: its item in the panes' menu
// opens it, and it follows the scroll bar and every new picture until it is
// closed. A click or drag in it moves the scroll bar, which binarizes as
// always; nothing else of the main window changes through it.
class THistogram : public QObject {
    Q_OBJECT

public:
    struct Components {
        TImage* Image1; // the picture
        TScrollBar* ScrollBar1;
    };

    THistogram(TPaneMenu& menu, Components form);
    ~THistogram() override;

    // The window while it is open, else null.
    HistogramWindow* GetWindow() const;
    // Whether the counts of the newest picture are still being made.
    bool Counting() const;

private:
    void Open();
    void Count();
    void MoveThresholdTo(int luminance);

    Components form_;
    QPointer<HistogramWindow> window_;
    std::unique_ptr<HistogramWorker> worker_;
};
