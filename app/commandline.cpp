/*
 * Turns the argument list into a file to open or an exit code, printing whatever the user must
 * see. Messages are formatted as UTF-8 and converted to the local encoding only when written.
 * Parse errors are settled first, then help, then version, then the file.
 */
#include "app/commandline.h"

#include <cstdio>
#include <string>

#include <QCommandLineParser>
#include <QFileInfo>

#include "core/translate.h"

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
    std::fputs(text.toLocal8Bit().constData(), stream);
}

void PrintLine(std::FILE* stream, const std::string& utf8)
{
    Print(stream, QString::fromStdString(utf8) + "\n");
}

} // namespace

CommandLine ReadCommandLine(const QStringList& arguments)
{
    // The fallback serves only an empty list; otherwise "/usr/bin/binarizer" gives "binarizer".
    const QString name = QFileInfo(arguments.value(0, "binarizer")).fileName();
    QCommandLineParser parser;
    parser.setApplicationDescription(Translated(_("Binarizes a picture: black where it is darker than a threshold, "
                                                  "white where it is lighter.")));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument("FILE", Translated(_("A picture to open, as if chosen with the load button.")),
                                 "[FILE]");
    // parse() just reports failure, where process() would end the program itself and return no
    // code to the caller.
    if (!parser.parse(arguments)) {
        PrintLine(stderr, Format(_("%s: %s Usage: %s [--help] [--version] [FILE]"), Utf8(name).c_str(),
                                 Utf8(parser.errorText()).c_str(), Utf8(name).c_str()));
        return {{}, 2};
    }
    // addHelpOption() registers help-all as a separate option, which the returned one does not
    // cover.
    if (parser.isSet(help) || parser.isSet("help-all")) {
        Print(stdout, parser.helpText());
        return {{}, 0};
    }
    if (parser.isSet(version)) {
        Print(stdout, name + " " + BINARIZER_VERSION + "\n");
        return {{}, 0};
    }
    QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return {};
    // Taking the first out leaves exactly the ignored ones: "a.bmp b.bmp c.bmp" opens a.bmp and
    // names "b.bmp c.bmp".
    const QString first = files.takeFirst();
    if (!files.isEmpty())
        PrintLine(stderr, Format(_("%s: opens one picture at a time; ignored: %s"), Utf8(name).c_str(),
                                 Utf8(files.join(' ')).c_str()));
    return {first, {}};
}
