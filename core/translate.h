#pragma once

#include <cstdarg>
#include <string>

// Messages in the user's language. Every text the program makes for the user
// is written in English in the code and marked where it is made:
//
//     Format(_("%s: the file cannot be read: %s"), name.c_str(), std::strerror(errno))
//
// _() gives its translation from the program's gettext catalog for the
// language of the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as
// setlocale has taken them in), as UTF-8, or the English text itself when
// the locale is "C" or no catalog of that language is installed. po/README.md
// says how a message and its translation are added.

const char* Translate(const char* message) __attribute__((format_arg(1)));

// The translation of singular or plural, whichever the language uses for count.
const char* TranslatePlural(const char* singular, const char* plural, unsigned long count)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));

#define _(message) Translate(message)

// printf-style formatting, for translated messages with figures in them.
// Translations may reorder the figures with %1$s, %2$d.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the figures already gathered, for functions that take a
// format of their own.
std::string FormatArgs(const char* format, std::va_list args) __attribute__((format(printf, 1, 0)));

// The language of the catalog that the messages come from ("zh_TW"), or ""
// when they are the program's own English; other translations the program
// shows (the window system's own texts) follow this decision.
std::string MessageLanguage();
