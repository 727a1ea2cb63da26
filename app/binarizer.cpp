// The entry routine: prepare the application, create the main window, run
// the message loop; show whatever escapes, and end with 0 in every case but
// a command line that asks to end at once.
#include <QCoreApplication>

#include "app/Unit1.h"
#include "app/commandline.h"
#include "app/openfile.h"
#include "window/application.h"

int WinMain(int, char*[])
{
    try {
        Application->Initialize();
        // Read once Qt has taken its own options out of it.
        const CommandLine command = ReadCommandLine(QCoreApplication::arguments());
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

std::optional<int> CommandLineExitCode()
{
    return ReadCommandLine(QCoreApplication::arguments()).exitCode;
}
