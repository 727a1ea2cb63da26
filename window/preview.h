#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;

// The picture beside the file dialog's list: the highlighted BMP file scaled
// to fit (never enlarged), with its width, height and bits per pixel, or the
// reader's message for a file it refuses. Pictures over kMaxBytes, as a file
// or decoded, show only the figures their headers give, so that highlighting
// one never keeps the dialog waiting. What it reads is its own: the window's
// pictures are never touched.
class PicturePreview : public QGroupBox {
public:
    static constexpr qint64 kMaxBytes = qint64{64} << 20;

    explicit PicturePreview(QWidget* parent = nullptr);

    // Shows the file at path; an empty path or a folder clears the preview.
    void Show(const QString& path);

private:
    void ShowFigures(const QString& path);

    QLabel* picture_;
    QLabel* figures_;
};
