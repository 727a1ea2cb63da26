#include "window/displayserver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "core/translate.h"

namespace {

enum class Server { X11, Wayland };

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The servers the platforms need, in turn; Qt's own choice on this system is
// X or Wayland. Nothing when one of them draws without a server (offscreen,
// minimal, vnc, linuxfb, eglfs ...).
std::vector<Server> ServersAskedFor(std::string_view platforms)
{
    std::vector<Server> servers;
    while (!platforms.empty()) {
        const std::string_view entry = platforms.substr(0, platforms.find(';'));
        const std::string_view name = entry.substr(0, entry.find(':'));
        if (name == "xcb")
            servers.push_back(Server::X11);
        else if (name.starts_with("wayland"))
            servers.push_back(Server::Wayland);
        else if (!name.empty())
            return {};
        platforms.remove_prefix(std::min(platforms.size(), entry.size() + 1));
    }
    if (servers.empty())
        servers = {Server::X11, Server::Wayland};
    return servers;
}

bool XServerAnswers(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor's socket as the Wayland client library finds it: the path
// itself, or a name in the user's runtime folder.
bool CompositorAnswers(const std::string& display)
{
    const std::string path = display.starts_with('/') ? display : Variable("XDG_RUNTIME_DIR") + "/" + display;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

bool Answers(Server server)
{
    if (server == Server::X11)
        return !Variable("DISPLAY").empty() && XServerAnswers(Variable("DISPLAY"));
    return !Variable("WAYLAND_DISPLAY").empty() && CompositorAnswers(Variable("WAYLAND_DISPLAY"));
}

// A server that takes the connection and then never answers (stopped, or
// hung) would hold the check, and Qt after it, for ever: one that has not
// answered after a while counts as not answering. The check goes on alone
// on its own thread, which the process's end takes along.
constexpr std::chrono::seconds kAnswerWithin{5};

bool AnswersInTime(Server server)
{
    const auto answered = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = answered->get_future();
    try {
        std::thread([server, answered] { answered->set_value(Answers(server)); }).detach();
    } catch (const std::system_error&) {
        return Answers(server); // no thread to spare: the check waits as Qt would
    }
    return answer.wait_for(kAnswerWithin) == std::future_status::ready && answer.get();
}

// The settings that led nowhere, as a user would type them: those set, or
// the one asked for when none is.
std::string Tried(const std::vector<Server>& servers)
{
    std::string set, unset;
    for (const Server server : servers) {
        const char* name = server == Server::X11 ? "DISPLAY" : "WAYLAND_DISPLAY";
        const std::string value = Variable(name);
        std::string& list = value.empty() ? unset : set;
        list += (list.empty() ? "" : ", ") + std::string(name) + "=" + (value.empty() ? "\"\"" : value);
    }
    return set.empty() ? unset : set;
}

} // namespace

std::string WhyNoDisplay(std::string_view platforms)
{
    const std::vector<Server> servers = ServersAskedFor(platforms);
    if (servers.empty() || std::any_of(servers.begin(), servers.end(), AnswersInTime))
        return {};
    if (Variable("DISPLAY").empty() && Variable("WAYLAND_DISPLAY").empty())
        return _("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return Format(_("no display server answers at %s"), Tried(servers).c_str());
}
