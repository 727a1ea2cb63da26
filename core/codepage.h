#pragma once

#include <string>

#include "core/ansistring.h"

// The text as UTF-8, converted from its code page. Raises Exception when the
// code page is unknown or the bytes are not valid in it.
std::string ToUtf8(const AnsiString& text);
