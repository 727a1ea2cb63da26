#pragma once

#include "core/picture.h"
#include "window/busy.h"
#include "window/controls.h"

// The picture of a pane. Its load shows the busy cursor when the file is big
// enough to keep the user waiting.
class TPanePicture : public TPicture {
public:
    using TPicture::TPicture;

    void LoadFromFile(const AnsiString& fileName);
};

// A picture pane: draws its picture at its own size from the top-left
// corner, clipped to the pane; the rest shows the form's background.
class TImage : public TControl, public TPictureHolder {
    Q_OBJECT

public:
    explicit TImage(TComponent* owner);

    TPanePicture* GetPicture() { return &picture_; }
    std::uint64_t GetPixelCount() const override;

private:
    TPanePicture picture_;
};
