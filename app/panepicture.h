#pragma once

#include "app/loadwait.h"
#include "core/picture.h"

class QWidget;

// Makes picture decode its files on a thread of its own while the window
// goes on painting (see WaitForLoad), the signs of a long load over pane's
// window after delays; a load the user cancels keeps the picture as it was
// and raises nothing. The picture must not outlive the application.
void LoadOnWorker(TPicture& picture, QWidget* pane, const LoadSignDelays& delays = {});
