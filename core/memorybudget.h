#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/loadprogress.h"

// What a picture about to be decoded asks of memory: its size, the bytes of
// its file that the reader holds while it decodes (compressed data is read
// whole; uncompressed rows go straight into the bitmap), and what the decoder
// takes for its own work beside the bitmap (a progressive JPEG's
// coefficients, an interlaced PNG's rows).
struct PictureNeeds {
    int width = 0;
    int height = 0;
    std::uint64_t fileBytesHeld = 0;
    std::uint64_t decoderBytes = 0;
};

// What a reader asks while it decodes. Once the headers give the picture's
// size, before it takes memory for the pixels or reads them, it calls the
// check, which raises Exception to refuse the picture. Between batches of
// rows, scans or chunks it reports its progress, which raises LoadCancelled
// once the load is cancelled.
class PictureCheck {
public:
    PictureCheck() = default;
    template <class Fits>
        requires std::is_invocable_v<const Fits&, const PictureNeeds&>
    PictureCheck(Fits fits, LoadProgress* progress = nullptr) : fits_(std::move(fits)), progress_(progress)
    {
    }

    void operator()(const PictureNeeds& needs) const
    {
        if (fits_)
            fits_(needs);
    }

    void Progress(std::uint64_t done, std::uint64_t total) const
    {
        if (progress_)
            progress_->Report(done, total);
    }

private:
    std::function<void(const PictureNeeds&)> fits_;
    LoadProgress* progress_ = nullptr;
};

// How much memory the system can give this process, in bytes, as the system
// tells it.
struct MemoryFigures {
    std::optional<std::uint64_t> memAvailable;      // MemAvailable of /proc/meminfo
    std::optional<std::uint64_t> addressSpaceLimit; // RLIMIT_AS, unless unlimited
    std::uint64_t addressSpaceUsed = 0;             // what the process maps already (VmSize)
    struct Cgroup {
        std::uint64_t limit = 0; // memory.max (v1: memory.limit_in_bytes)
        std::uint64_t used = 0;  // memory.current (v1: memory.usage_in_bytes)
    };
    // The process's cgroup and those above it that set a limit.
    std::vector<Cgroup> cgroups;
};

// The figures of this process: /proc under proc, the cgroup file systems
// under cgroupRoot, and the process's own limit on address space.
MemoryFigures ReadMemoryFigures(const std::filesystem::path& proc = "/proc",
                                const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup");

// The least room any of the figures leaves; none known is no limit
// (UINT64_MAX).
std::uint64_t AvailableMemory(const MemoryFigures& figures);

// What the window needs beside the picture while it loads and shows one: the
// stack of the thread that decodes, a paint, the boxes it may open.
inline constexpr std::uint64_t kWindowHeadroom = std::uint64_t{32} << 20;

// The bytes a picture takes to show and binarize: the decoded bitmap and two
// results of its size (the one shown and the next one, while the threshold
// moves), or while it is decoded, the bitmap, the file bytes held and the
// decoder's own; the more of the two, with the window's headroom.
std::uint64_t PictureMemory(const PictureNeeds& needs);

// Raises Exception "fileName: the picture is W x H pixels and needs 2.3 GB of
// memory to show and binarize; 1.1 GB is available" when the picture needs
// more than available.
void CheckPictureMemory(const std::string& fileName, const PictureNeeds& needs, std::uint64_t available);
