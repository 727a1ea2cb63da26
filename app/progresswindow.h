#pragma once

class LoadProgress;
class QProgressDialog;
class QString;
class QWidget;

// The window of a long load, Qt's progress dialog: a dialog of owner's window
// that blocks no other window (see WaitForLoad), captioned with the application's title, it names the file, shows how far
// the decoder has got and offers Cancel. Cancel, Escape and the dialog's
// close each cancel progress, and the dialog hides. Shown at once; owner's
// window owns it too, so whichever goes first takes it along.
QProgressDialog* ShowLoadProgress(const QString& fileName, LoadProgress& progress, QWidget* owner);
