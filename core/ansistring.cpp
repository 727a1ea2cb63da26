/*
 * Replaces an AnsiString's text with formatted UTF-8, keeping the old text if formatting raises.
 */
#include "core/ansistring.h"

#include <cstdarg>

#include "core/translate.h"

AnsiString& AnsiString::sprintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const VaListEnd end(args);
    bytes_ = FormatArgs(format, args);
    codePage_ = CP_UTF8;
    return *this;
}
