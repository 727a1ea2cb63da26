#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <QString>

#include "core/bitmap.h"
#include "formats/write/result.h"

struct TSaveChoice {
    QString fileName;
    ResultFormat format;
};

// Saves a binarization's result, a non-empty bitmap of black and white
// pixels, as the chosen file in the chosen format, whole or not at all (see
// SaveFileWhole). On failure raises Exception naming the file and saying why.
void SaveResultFile(const TBitmap& result, const TSaveChoice& choice);

// Writes bytes as the file fileName through a temporary file in the same
// folder, which takes the file's name once it is whole: an existing file is
// replaced whole or not at all, and no temporary file is left behind. On
// failure raises Exception naming the file and saying why.
void SaveFileWhole(const QString& fileName, std::span<const std::uint8_t> bytes);

// The file's name as messages show it: the path in the system's own form.
std::string ShownFileName(const QString& fileName);
