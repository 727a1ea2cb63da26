// The entry routine: prepare the application, create the main window, run
// the message loop; show whatever escapes, and end with 0 in every case but
// a command line that asks to end at once.
#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>

#include "app/Unit1.h"
#include "app/commandline.h"
#include "app/openfile.h"
#include "window/application.h"

namespace {

// The process's arguments as bytes, once Qt has taken its own options out of
// argv (they are as many as Qt's own list of them).
QByteArrayList ArgumentBytes(char* argv[])
{
    QByteArrayList bytes;
    for (qsizetype i = 0; i < QCoreApplication::arguments().size(); ++i)
        bytes << QByteArray(argv[i]);
    return bytes;
}

} // namespace

int WinMain(int, char* argv[])
{
    try {
        Application->Initialize();
        // Read once Qt has taken its own options out of it.
        const CommandLine command = ReadCommandLine(ArgumentBytes(argv));
        if (command.exitCode)
            return *command.exitCode;
        Application->CreateForm<TForm1>(Form1);
        AcceptDroppedFiles(*Form1);
        if (command.file)
            OpenSoon(*Form1, *command.file);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        try {
            throw Exception("");
        } catch (const Exception& exception) {
            Application->ShowException(exception);
        }
    }
    return 0;
}

// The options alone decide, so Qt's text of the arguments does.
std::optional<int> CommandLineExitCode()
{
    QByteArrayList arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments << QFile::encodeName(argument);
    return ReadCommandLine(arguments).exitCode;
}
