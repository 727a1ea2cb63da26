#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "core/picture.h"
#include "window/busy.h"
#include "window/loadwait.h"

// The picture of a pane. It decodes a file on a thread of its own while the
// window goes on painting (see WaitForLoad), and counts its size in for the
// handlers' wait cursor.
class TPanePicture : public TPicture {
public:
    // A long load's progress window opens over pane's window.
    TPanePicture(Reader reader, QWidget* pane) : TPicture(reader), pane_(pane) {}

    // As TPicture's; a load the user cancels keeps the picture as it was and
    // raises nothing.
    void LoadFromFile(const AnsiString& fileName) override;

    // Called once a load has replaced the picture; a copy taken with Assign
    // does not call it.
    std::function<void()> OnLoad;

    // Tests shorten or lengthen the delays of a long load's signs.
    void SetSignDelays(const LoadSignDelays& delays) { delays_ = delays; }

protected:
    void Changed() override;

private:
    QPointer<QWidget> pane_;
    LoadSignDelays delays_;
    THeldPicture held_;
};
