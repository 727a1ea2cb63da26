#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// A folder of one of the process's cgroups, or of one above it.
struct CgroupFolder {
    std::filesystem::path dir;
    bool unified; // of the unified hierarchy, else of a version 1 controller's
};

// The folders that set this process's limits for controller ("cpu",
// "memory"), as /proc under proc names them: for each hierarchy, from its
// root under cgroupRoot down to the process's own cgroup. The unified
// hierarchy sits at cgroupRoot or in its "unified" folder beside version 1
// ones; a version 1 hierarchy that holds the controller at
// cgroupRoot/controller. In the order /proc lists them.
std::vector<CgroupFolder> CgroupFolders(const std::filesystem::path& proc, const std::filesystem::path& cgroupRoot,
                                        std::string_view controller);
