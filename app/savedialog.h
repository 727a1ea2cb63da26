#pragma once

#include <optional>

#include <QString>

#include "app/savefile.h"

// The file name a save goes to and its format: the format of the typed
// name's suffix (.png, .bmp, .tif or .tiff, .pbm, in any case) and the name
// as typed, else the chosen filter's format with its suffix added.
TSaveChoice ResolveSaveName(const QString& typed, ResultFormat filterFormat);

// Qt's save dialog for the result, over the main window, starting in
// startFolder, with one filter for each format; asks before replacing a
// file. The choice, or nothing when the user cancels.
std::optional<TSaveChoice> ExecuteSaveResultDialog(const QString& startFolder);
