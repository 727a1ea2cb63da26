#pragma once

#include <memory>

#include <QImage>
#include <QString>

#include "window/dialogs.h"

class LoadProgress;
class QLabel;
class PreviewWorker;
struct PreviewContent;

// What the preview shows of the file at path, made on its worker's thread:
// the picture fitted and its figures, or the message of a file that cannot
// be shown; nothing for a folder. Raises LoadCancelled once progress is
// cancelled, and nothing else.
PreviewContent PreviewOf(const QString& path, LoadProgress& progress);

// The picture beside the file dialog's list: the highlighted picture file
// scaled to fit (never enlarged), with its width and height and its bits per
// pixel (a BMP file) or its kind (PNG, JPEG, TIFF; for a TIFF file of more
// than one page, that the first is shown), or the reader's message for a
// file it refuses. It is decoded on a thread of its own, so the dialog never
// waits for it. Pictures over kMaxBytes, as a file or decoded, show only the
// figures their headers give: the preview takes little memory beside the
// window's picture, and comes soon. What it reads is its own: the window's
// pictures are never touched.
class PicturePreview : public TFilePreview {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = qint64{64} << 20;

    explicit PicturePreview(QWidget* parent = nullptr);
    ~PicturePreview() override;

    // Shows the file at path once it is decoded; an empty path or a folder
    // clears the preview.
    void Show(const QString& path) override;

    void SetSide(int side) override;

signals:
    // The preview of path is complete on the screen.
    void Shown(const QString& path);

private:
    void Present(const QString& path, const PreviewContent& content);

    QLabel* picture_;
    QLabel* figures_;
    QString path_;  // asked for last
    QImage shown_;  // its picture, at most kLargestSide square
    int side_ = kLargestSide;
    std::unique_ptr<PreviewWorker> worker_;
};
