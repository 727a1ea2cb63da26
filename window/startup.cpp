// The process entry of a program: it makes the application object, hands
// over to the program's entry routine, and destroys the application object
// with its forms once that routine has returned.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/translate.h"
#include "window/application.h"
#include "window/displayserver.h"

namespace {

// The platforms Qt is asked to try, in turn: those after -platform, else
// those of QT_QPA_PLATFORM; empty when Qt picks its own.
std::string_view PlatformsAskedFor(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform")
            return argv[i + 1];
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    return platforms ? platforms : "";
}

} // namespace

int main(int argc, char* argv[])
{
    // A program started outside a desktop session, or in one that has
    // gone, says why it cannot start and ends as it always ends.
    // Qt takes in the user's locale only once it starts; the line is in the user's language all the same.
    std::setlocale(LC_ALL, "");
    if (const std::string why = WhyNoDisplay(PlatformsAskedFor(argc, argv)); !why.empty()) {
        const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
        std::fprintf(stderr, "%s\n",
                     Format(_("%s: no display: start it from a desktop session (%s)"), name.c_str(), why.c_str()).c_str());
        return 0;
    }
    TApplication application(argc, argv);
    return WinMain(argc, argv);
}
