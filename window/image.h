#pragma once

#include "core/picture.h"
#include "window/controls.h"

// A picture pane: draws its picture at its own size from the top-left
// corner, clipped to the pane; the rest shows the form's background.
class TImage : public TControl {
    Q_OBJECT

public:
    explicit TImage(TComponent* owner);

    TPicture* GetPicture() { return &picture_; }

private:
    TPicture picture_;
};
