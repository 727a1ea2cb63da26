/*
 * Decides whether a picture may be loaded. Free memory, the address space limit and the cgroup
 * limits are read into one set of figures, the least room among them is taken as available, and
 * the picture's estimated need is compared with it. A limit that cannot be read drops out rather
 * than failing, so a system that tells nothing refuses no picture.
 */
#include "core/memorybudget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

#include <sys/resource.h>

#include "core/bitmap.h"
#include "core/cgroups.h"
#include "core/exception.h"
#include "core/sizetext.h"
#include "core/translate.h"

namespace {

namespace fs = std::filesystem;

// Skips leading blanks and reads digits up to the first other character, so "  1234 kB" gives
// 1234. Text that starts with no digit, such as "max", or a value beyond 64 bits gives nothing.
std::optional<std::uint64_t> Number(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The value of the "name:  1234 kB" line of a /proc file, in bytes.
std::optional<std::uint64_t> KilobyteField(const fs::path& file, std::string_view name)
{
    std::ifstream in(file);
    // The colon must follow the name at once, so a longer field name that begins the same does not
    // match.
    for (std::string line; std::getline(in, line);)
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
            if (const auto kb = Number(std::string_view(line).substr(name.size() + 1)))
                return *kb * 1024;
    return std::nullopt;
}

// A cgroup file holding one number; "max" (no limit) or anything else is none.
std::optional<std::uint64_t> NumberFile(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    return Number(text);
}

// The limits of the process's cgroups and of those above them.
std::vector<MemoryFigures::Cgroup> ReadCgroups(const fs::path& proc, const fs::path& cgroupRoot)
{
    std::vector<MemoryFigures::Cgroup> cgroups;
    for (const CgroupFolder& folder : CgroupFolders(proc, cgroupRoot, "memory")) {
        const auto limit = NumberFile(folder.dir / (folder.unified ? "memory.max" : "memory.limit_in_bytes"));
        const auto used = NumberFile(folder.dir / (folder.unified ? "memory.current" : "memory.usage_in_bytes"));
        // A limit without its usage says nothing about the room left, so a folder counts only when
        // both were read.
        if (limit && used)
            cgroups.push_back({*limit, *used});
    }
    return cgroups;
}

std::optional<std::uint64_t> AddressSpaceLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t Room(std::uint64_t limit, std::uint64_t used)
{
    // Usage can be above the limit, and the unsigned difference would then wrap to a huge room.
    return limit > used ? limit - used : 0;
}

} // namespace

MemoryFigures ReadMemoryFigures(const fs::path& proc, const fs::path& cgroupRoot)
{
    MemoryFigures figures;
    figures.memAvailable = KilobyteField(proc / "meminfo", "MemAvailable");
    figures.addressSpaceLimit = AddressSpaceLimit();
    figures.addressSpaceUsed = KilobyteField(proc / "self" / "status", "VmSize").value_or(0);
    figures.cgroups = ReadCgroups(proc, cgroupRoot);
    return figures;
}

std::uint64_t AvailableMemory(const MemoryFigures& figures)
{
    std::uint64_t room = figures.memAvailable.value_or(UINT64_MAX);
    if (figures.addressSpaceLimit)
        room = std::min(room, Room(*figures.addressSpaceLimit, figures.addressSpaceUsed));
    for (const MemoryFigures::Cgroup& cgroup : figures.cgroups)
        room = std::min(room, Room(cgroup.limit, cgroup.used));
    return room;
}

std::uint64_t PictureMemory(const PictureNeeds& needs)
{
    const std::uint64_t bitmap = TBitmap::StrideFor(needs.width) * static_cast<std::uint64_t>(needs.height);
    // With a stride of 18,000 bytes and 4,000 rows the bitmap takes 72,000,000 bytes and three of
    // them 216,000,000; the decoding side decides only when held file bytes and decoder memory
    // together pass 144,000,000. The headroom is added to either.
    return std::max(3 * bitmap, bitmap + needs.fileBytesHeld + needs.decoderBytes) + kWindowHeadroom;
}

void CheckPictureMemory(const std::string& fileName, const PictureNeeds& needs, std::uint64_t available)
{
    const std::uint64_t need = PictureMemory(needs);
    if (need <= available)
        return;
    throw Exception(AnsiString(Format(_("%s: the picture is %d x %d pixels and needs %s of memory to show and "
                                        "binarize; %s is available"),
                                      fileName.c_str(), needs.width, needs.height, SizeText(need).c_str(),
                                      SizeText(available).c_str())));
}
