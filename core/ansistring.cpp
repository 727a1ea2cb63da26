#include "core/ansistring.h"

#include <cstdarg>

#include "core/translate.h"

AnsiString& AnsiString::sprintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text;
    try {
        text = FormatArgs(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    bytes_ = std::move(text);
    codePage_ = CP_UTF8;
    return *this;
}
