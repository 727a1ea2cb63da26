/*
 * Works out how many threads are worth running from two limits: the CPUs the affinity mask allows
 * and the CPU time cgroup quotas grant. The smallest quota among the process's cgroup folders
 * wins, and it can only lower the affinity count.
 */
#include "core/cpus.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "core/cgroups.h"

namespace {

namespace fs = std::filesystem;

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

void KeepSmaller(std::optional<double>& smallest, std::optional<double> quota)
{
    // An absent quota leaves smallest alone, so folders without a limit drop out of the minimum.
    if (quota && (!smallest || *quota < *smallest))
        smallest = quota;
}

} // namespace

std::optional<double> CgroupCpuQuota(const fs::path& proc, const fs::path& cgroupRoot)
{
    std::optional<double> smallest;
    for (const CgroupFolder& folder : CgroupFolders(proc, cgroupRoot, "cpu"))
        KeepSmaller(smallest, folder.unified ? UnifiedQuota(folder.dir) : Version1Quota(folder.dir));
    return smallest;
}

int UsableCpus(int affinityCpus, std::optional<double> quota)
{
    int cpus = std::max(affinityCpus, 1);
    // A quota of 1.5 gives 2 threads and 0.2 gives 1; the inner max keeps a zero or negative quota
    // from giving none.
    if (quota)
        cpus = std::min(cpus, std::max(1, static_cast<int>(std::ceil(*quota))));
    return cpus;
}

int UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the mask cannot be read, one CPU is assumed, whatever the quota.
    const int affinity = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return UsableCpus(affinity, CgroupCpuQuota());
}
