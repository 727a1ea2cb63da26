#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// What the command line asks of the program, once Qt has taken its own
// options out of it: a picture to open, or an exit with a code.
struct CommandLine {
    std::optional<QString> file;
    std::optional<int> exitCode;
};

// Reads arguments (the program's name first). --help and --version print to
// standard output and exit with 0; any other option prints a one-line usage
// to standard error and exits with 2. Of several files the first is opened,
// and one line on standard error names the rest as ignored.
CommandLine ReadCommandLine(const QStringList& arguments);
