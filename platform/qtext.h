#pragma once

#include <QString>

#include "platform/ansistring.h"

// Where 8-bit text meets Qt: converted from its own code page.
inline QString ToQString(const AnsiString& text)
{
    return QString::fromStdString(text.ToUtf8());
}

inline AnsiString ToAnsiString(const QString& text)
{
    return AnsiString(text.toStdString());
}
