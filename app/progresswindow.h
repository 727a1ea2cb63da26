#pragma once

#include <QDialog>
#include <QTimer>

class LoadProgress;
class QProgressBar;

// The window of a long load: the file's name, how far the decoder has got
// and Cancel. Cancel, Escape and the window's close button all end in
// rejected(), and the window hides; it is modal while shown.
class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    ProgressWindow(const QString& fileName, const LoadProgress& progress, QWidget* owner);

private:
    void ShowProgress();

    const LoadProgress& progress_;
    QProgressBar* bar_;
    QTimer timer_;
};
