#pragma once

#include <QString>

#include "core/codepage.h"
#include "window/filenames.h"

// Where 8-bit text meets Qt: converted from its own code page. UTF-8 text
// with bytes that are not (a file's name, or a message that names it) shows
// them escaped.
inline QString ToQString(const AnsiString& text)
{
    return ShownUtf8(ToUtf8(text));
}

inline AnsiString ToAnsiString(const QString& text)
{
    return AnsiString(text.toStdString());
}
