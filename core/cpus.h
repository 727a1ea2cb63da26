#pragma once

#include <filesystem>
#include <optional>

// The CPU time a cgroup quota allows this process, in CPUs (quota / period),
// the smallest along its cgroup and those above it: cpu.max for the unified
// hierarchy, cpu.cfs_quota_us and cpu.cfs_period_us for a version 1 cpu
// controller. None when no cgroup sets a quota.
std::optional<double> CgroupCpuQuota(const std::filesystem::path& proc = "/proc",
                                     const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup");

// The CPUs worth a thread each: those of the process's affinity mask, fewer
// where a quota allows less time (rounded up), and at least one.
int UsableCpus(int affinityCpus, std::optional<double> quota);

// UsableCpus of this process as the system tells it.
int UsableCpus();
