/*
 * Turns the process's cgroup listing into candidate folders: a matching line yields its root and
 * each step down to its path. No folder is checked for existence, and a listing that cannot be
 * opened gives an empty result.
 */
#include "core/cgroups.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Whether the comma-separated list holds name.
bool HasController(std::string_view list, std::string_view name)
{
    // Entries are compared whole: "cpu,cpuacct" is cut at 0 to 3 and 4 to 11, then at becomes 12
    // and the loop ends.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        if (list.substr(at, end - at) == name)
            return true;
        at = end + 1;
    }
    return false;
}

// The folders from root down to the cgroup at path.
void AddFolders(const fs::path& root, std::string_view path, bool unified, std::vector<CgroupFolder>& folders)
{
    fs::path dir = root;
    folders.push_back({dir, unified});
    // The leading slash must go, since appending an absolute path would replace root; /a/b gives
    // root, root/a and root/a/b.
    for (const fs::path& part : fs::path(path).relative_path())
        if (!part.empty())
            folders.push_back({dir /= part, unified});
}

} // namespace

std::vector<CgroupFolder> CgroupFolders(const fs::path& proc, const fs::path& cgroupRoot, std::string_view controller)
{
    std::vector<CgroupFolder> folders;
    std::ifstream in(proc / "self" / "cgroup");
    // "0::/path" for the unified hierarchy, "N:cpu,cpuacct:/path" for version 1.
    for (std::string line; std::getline(in, line);) {
        const std::string_view text(line);
        // Only the first two colons split the line, so the path may contain more.
        const auto first = text.find(':'), second = text.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos)
            continue;
        const std::string_view controllers = text.substr(first + 1, second - first - 1);
        const std::string_view path = text.substr(second + 1);
        if (text.substr(0, first) == "0" && controllers.empty()) {
            for (const fs::path& root : {cgroupRoot, cgroupRoot / "unified"})
                AddFolders(root, path, true, folders);
        } else if (HasController(controllers, controller)) {
            AddFolders(cgroupRoot / controller, path, false, folders);
        }
    }
    return folders;
}
