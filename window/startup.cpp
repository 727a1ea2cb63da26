// The process entry of a program: it makes the application object, hands
// over to the program's entry routine, and destroys the application object
// with its forms once that routine has returned.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/translate.h"
#include "window/application.h"

namespace {

// The platforms Qt is asked to try, in turn: those after -platform, else
// those of QT_QPA_PLATFORM, each perhaps with options after a colon; empty
// when Qt picks its own.
std::string_view PlatformsAskedFor(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform")
            return argv[i + 1];
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    return platforms ? platforms : "";
}

// Qt's own choice on this system is X or Wayland, both of which need a
// display server; the other platforms (offscreen, minimal, vnc, linuxfb,
// eglfs ...) draw without one.
bool NeedsDisplay(std::string_view platforms)
{
    while (!platforms.empty()) {
        const std::string_view entry = platforms.substr(0, platforms.find(';'));
        const std::string_view name = entry.substr(0, entry.find(':'));
        if (!name.empty() && name != "xcb" && !name.starts_with("wayland"))
            return false;
        platforms.remove_prefix(std::min(platforms.size(), entry.size() + 1));
    }
    return true;
}

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

int main(int argc, char* argv[])
{
    // Without a display Qt can only abort, with advice to reinstall; a
    // program started outside a desktop session says why it cannot start
    // and ends as it always ends.
    if (NeedsDisplay(PlatformsAskedFor(argc, argv)) && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        // Qt takes in the user's locale only once it starts; the line is in the user's language all the same.
        std::setlocale(LC_ALL, "");
        const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
        std::fprintf(stderr, "%s\n",
                     Format(_("%s: no display: start it from a desktop session (neither DISPLAY nor WAYLAND_DISPLAY "
                              "is set)"),
                            name.c_str()).c_str());
        return 0;
    }
    TApplication application(argc, argv);
    return WinMain(argc, argv);
}
