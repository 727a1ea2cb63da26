// The process entry of a program: it makes the application object, hands
// over to the program's entry routine, and destroys the application object
// with its forms once that routine has returned.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "core/translate.h"
#include "window/application.h"
#include "window/displayserver.h"
#include "window/endsignals.h"

namespace {

// Qt's option that names the platforms, followed by their names.
bool IsPlatformOption(std::string_view argument)
{
    return argument == "-platform" || argument == "--platform";
}

// The platforms Qt is asked to try, in turn: those after -platform, else
// those of QT_QPA_PLATFORM; empty when Qt picks its own.
std::string_view PlatformsAskedFor(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
        if (IsPlatformOption(argv[i]))
            return argv[i + 1];
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    return platforms ? platforms : "";
}

// Qt's own warnings, unheard: outside a session they speak of what the
// session would have set up (its runtime folder), beside the one line that
// says why the program cannot start.
void Unheard(QtMsgType, const QMessageLogContext&, const QString&) {}

// With no display the command line is still read, so that --help, --version
// and an unknown option answer as in a desktop session. Qt starts on its
// offscreen platform for it, in place of those asked for, and so takes its
// own options out of the arguments as always.
int StartWithoutDisplay(int argc, char* argv[], const std::string& why)
{
    qInstallMessageHandler(Unheard);
    std::vector<char*> arguments(argv, argv + std::min(argc, 1));
    for (int i = 1; i < argc; ++i)
        if (IsPlatformOption(argv[i]))
            ++i; // and the platforms after it, which Qt would take out too
        else
            arguments.push_back(argv[i]);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    arguments.insert(arguments.end(), {platform, offscreen});
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    TApplication application(count, arguments.data());
    application.Initialize();
    if (const std::optional<int> exitCode = CommandLineExitCode())
        return *exitCode;
    const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    std::fprintf(stderr, "%s\n",
                 Format(_("%s: no display: start it from a desktop session (%s)"), name.c_str(), why.c_str()).c_str());
    // A launcher tells by the status that the window never opened.
    return 1;
}

// The program, from the user's locale to the end of its application object.
// One started outside a desktop session, or in one that has gone, says why
// it cannot open its window and ends with 1.
int Start(int argc, char* argv[])
{
    // Qt takes in the user's locale only once it starts; the line is in the user's language all the same.
    std::setlocale(LC_ALL, "");
    if (const std::string why = WhyNoDisplay(PlatformsAskedFor(argc, argv)); !why.empty())
        return StartWithoutDisplay(argc, argv, why);
    TApplication application(argc, argv);
    return WinMain(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    // Until the application object can handle a desktop's request to end, it waits.
    HoldEndSignals();
    const int exitCode = Start(argc, argv);
    LetInEndSignals();
    if (PlatformLeftRunning()) {
        // Every window and file of the program's own is closed by now.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
