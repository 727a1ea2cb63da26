#include "core/cpus.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders from root down to the cgroup at path.
std::vector<fs::path> CgroupFolders(const fs::path& root, std::string_view path)
{
    fs::path dir = root;
    std::vector<fs::path> dirs{dir};
    for (const fs::path& part : fs::path(path).relative_path())
        if (!part.empty())
            dirs.push_back(dir /= part);
    return dirs;
}

// "quota period" of cpu.max; "max" (no quota) or anything unreadable is none.
std::optional<double> UnifiedQuota(const fs::path& dir)
{
    std::ifstream in(dir / "cpu.max");
    long long quota = 0, period = 0;
    if (!(in >> quota >> period) || quota <= 0 || period <= 0)
        return std::nullopt;
    return static_cast<double>(quota) / static_cast<double>(period);
}

// cpu.cfs_quota_us over cpu.cfs_period_us; a quota of -1 is none.
std::optional<double> Version1Quota(const fs::path& dir)
{
    std::ifstream quotaFile(dir / "cpu.cfs_quota_us"), periodFile(dir / "cpu.cfs_period_us");
    long long quota = 0, period = 0;
    if (!(quotaFile >> quota) || !(periodFile >> period) || quota <= 0 || period <= 0)
        return std::nullopt;
    return static_cast<double>(quota) / static_cast<double>(period);
}

bool HasController(std::string_view list, std::string_view name)
{
    std::istringstream in{std::string(list)};
    for (std::string item; std::getline(in, item, ',');)
        if (item == name)
            return true;
    return false;
}

void KeepSmaller(std::optional<double>& smallest, std::optional<double> quota)
{
    if (quota && (!smallest || *quota < *smallest))
        smallest = quota;
}

} // namespace

std::optional<double> CgroupCpuQuota(const fs::path& proc, const fs::path& cgroupRoot)
{
    std::optional<double> smallest;
    std::ifstream in(proc / "self" / "cgroup");
    // "0::/path" for the unified hierarchy, "N:cpu,cpuacct:/path" for version 1.
    for (std::string line; std::getline(in, line);) {
        const std::string_view text(line);
        const auto first = text.find(':'), second = text.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos)
            continue;
        const std::string_view controllers = text.substr(first + 1, second - first - 1);
        const std::string_view path = text.substr(second + 1);
        if (text.substr(0, first) == "0" && controllers.empty()) {
            for (const fs::path& root : {cgroupRoot, cgroupRoot / "unified"})
                for (const fs::path& dir : CgroupFolders(root, path))
                    KeepSmaller(smallest, UnifiedQuota(dir));
        } else if (HasController(controllers, "cpu")) {
            for (const fs::path& dir : CgroupFolders(cgroupRoot / "cpu", path))
                KeepSmaller(smallest, Version1Quota(dir));
        }
    }
    return smallest;
}

int UsableCpus(int affinityCpus, std::optional<double> quota)
{
    int cpus = std::max(affinityCpus, 1);
    if (quota)
        cpus = std::min(cpus, std::max(1, static_cast<int>(std::ceil(*quota))));
    return cpus;
}

int UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int affinity = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return UsableCpus(affinity, CgroupCpuQuota());
}
