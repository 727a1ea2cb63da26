#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayList>

// What the command line asks of the program, once Qt has taken its own
// options out of it: a picture to open (its name's bytes), or an exit with a code.
struct CommandLine {
    std::optional<QByteArray> file;
    std::optional<int> exitCode;
};

// Reads arguments (the program's name first), as the process was given them:
// a file's name is bytes, whatever their encoding. --help and --version print to
// standard output and exit with 0; any other option prints a one-line usage
// to standard error and exits with 2. Of several files the first is opened,
// and one line on standard error names the rest as ignored.
CommandLine ReadCommandLine(const QByteArrayList& arguments);
