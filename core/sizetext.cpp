#include "core/sizetext.h"

std::string SizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kKilo = 1024, kMega = kKilo << 10, kGiga = kMega << 10;
    // Each unit starts where the one below would round to 1024 of it, so that
    // no size reads "1024 kB".
    if (bytes >= kGiga - kMega / 2) {
        const std::uint64_t tenths = (bytes / kMega * 10 + kKilo / 2) / kKilo;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
    }
    if (bytes >= kMega - kKilo / 2)
        return std::to_string((bytes + kMega / 2) / kMega) + " MB";
    return std::to_string((bytes + kKilo / 2) / kKilo) + " kB";
}
