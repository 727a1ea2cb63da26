#pragma once

#include <string_view>

#include <QByteArray>
#include <QString>

// File names where they meet Qt. A name is bytes, in whatever encoding it
// was made in; Qt holds names as text, and a byte that is not UTF-8 becomes
// U+FFFD there, which names no file. The program keeps the bytes from the
// command line, the file dialog and a drop on to the reader.

// Text of UTF-8 bytes as the user reads it: each byte that is not part of
// UTF-8 is written \xE9 (its value in two hexadecimal digits), so that a name
// that cannot be decoded still shows which file it is.
QString ShownUtf8(std::string_view bytes);

// The name of the file that Qt's text path stands for: its bytes as the file
// system has them. A path whose encoding names no file is looked up a
// folder at a time: a name with bytes escaped as ShownUtf8 writes them (as
// the user types back what a message showed), else among the names Qt shows
// as the same text. What cannot be found is encoded as it stands, so that
// opening it says the file is missing.
QByteArray FileSystemName(const QString& path);

// Whether name, as the file system has it, is a regular file (or a link to one).
bool IsRegularFile(const QByteArray& name);
