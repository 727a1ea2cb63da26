#pragma once

#include "window/controls.h"
#include "window/panepicture.h"

// A picture pane: draws its picture at its own size from the top-left
// corner, clipped to the pane; the rest shows the form's background.
class TImage : public TControl {
    Q_OBJECT

public:
    explicit TImage(TComponent* owner);

    TPanePicture* GetPicture() { return &picture_; }

private:
    TPanePicture picture_;
};
