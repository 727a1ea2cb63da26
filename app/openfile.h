#pragma once

#include <optional>

#include <QByteArray>

class QMimeData;
class TForm1;

// Loads file, its name's bytes as the file system has them, into the left
// pane as the load button does with a file the user has chosen: the same
// load, the same box naming the file when it fails, and the window stays. It runs from the event loop once the event at hand (the
// window's first showing, a drop) is over, so that no box opens inside it.
void OpenSoon(TForm1& form, const QByteArray& file);

// The file a drag carries, if it is one the window takes: the first of its
// URLs, when that is a local file rather than a folder or a remote address,
// its name's bytes as the URL gives them.
std::optional<QByteArray> DroppedFile(const QMimeData* data);

// Lets the user drop a file on the form's window, which opens it; the drag
// cursor refuses anything else.
void AcceptDroppedFiles(TForm1& form);
