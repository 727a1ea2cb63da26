#pragma once

#include <QString>

#include "core/codepage.h"

// Where 8-bit text meets Qt: converted from its own code page.
inline QString ToQString(const AnsiString& text)
{
    return QString::fromStdString(ToUtf8(text));
}

inline AnsiString ToAnsiString(const QString& text)
{
    return AnsiString(text.toStdString());
}
