/*
 * Turns the process's arguments into a picture's name or an exit code, printing what the user is
 * to read on the way. The arguments go through in two forms: decoded text for QCommandLineParser,
 * which judges the options and writes the help, and the raw bytes, from which the file's name is
 * taken. Errors are settled first, then help, then version, and files last.
 */
#include "app/commandline.h"

#include <cstdio>
#include <string>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/translate.h"
#include "window/filenames.h"

namespace {

QString Translated(const char* text)
{
    return QString::fromUtf8(text);
}

// The figures of a message, which are UTF-8 as the messages are.
std::string Utf8(const QString& text)
{
    return text.toStdString();
}

void Print(std::FILE* stream, const QString& text)
{
    // The console gets the locale's encoding, not the messages' UTF-8.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

void PrintLine(std::FILE* stream, const std::string& utf8)
{
    Print(stream, QString::fromStdString(utf8) + "\n");
}

// The arguments that are no option, as QCommandLineParser tells them: all
// after "--", and before it those that do not start with "-" ("-" alone
// among them). None of the options takes a value.
QByteArrayList Positional(const QByteArrayList& arguments)
{
    QByteArrayList positional;
    bool optionsEnded = false;
    // Starts at 1, past the program's name. With "-- -a.png" the first argument ends the options,
    // and "-a.png" then counts as a file, as would a second "--".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (optionsEnded || argument == "-" || !argument.startsWith('-'))
            positional << argument;
        else if (argument == "--")
            optionsEnded = true;
    }
    return positional;
}

QStringList Decoded(const QByteArrayList& arguments)
{
    QStringList decoded;
    for (const QByteArray& argument : arguments)
        decoded << QFile::decodeName(argument);
    return decoded;
}

} // namespace

CommandLine ReadCommandLine(const QByteArrayList& bytes)
{
    const QStringList arguments = Decoded(bytes);
    const QString name = QFileInfo(arguments.value(0, "binarizer")).fileName();
    QCommandLineParser parser;
    parser.setApplicationDescription(Translated(_("Binarizes a picture: black where it is darker than a threshold, "
                                                  "white where it is lighter.")));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // The argument's name as the usage line in the user's language writes it.
    const QString file = Translated(_("FILE"));
    parser.addPositionalArgument(file, Translated(_("A picture to open, as if chosen with the load button.")),
                                 "[" + file + "]");
    if (!parser.parse(arguments)) {
        PrintLine(stderr, Format(_("%s: %s Usage: %s [--help] [--version] [FILE]"), Utf8(name).c_str(),
                                 Utf8(parser.errorText()).c_str(), Utf8(name).c_str()));
        return {{}, 2};
    }
    // addHelpOption also brings in --help-all, which the returned option does not cover.
    if (parser.isSet(help) || parser.isSet("help-all")) {
        Print(stdout, parser.helpText());
        return {{}, 0};
    }
    if (parser.isSet(version)) {
        Print(stdout, name + " " + BINARIZER_VERSION + "\n");
        return {{}, 0};
    }
    // Taken from the bytes rather than from the parser's own list, since decoding a name and
    // encoding it again may not give the same bytes. The parser has accepted the options by now,
    // so what Positional skips is known to it.
    QByteArrayList files = Positional(bytes);
    if (files.isEmpty())
        return {};
    const QByteArray first = files.takeFirst();
    if (!files.isEmpty())
        PrintLine(stderr, Format(_("%s: opens one picture at a time; ignored: %s"), Utf8(name).c_str(),
                                 Utf8(ShownUtf8(files.join(' ').toStdString())).c_str()));
    return {first, {}};
}
