#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The bytes of a whole file, read before any of them is decoded.
class FileBytes {
public:
    // The most bytes a picture file may have: 2 GiB, more than any BMP of
    // kBmpMaxPixels pixels needs.
    static constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 31;

    // Reads the regular file fileName whole. Raises Exception "fileName:
    // cannot be opened: <the system's reason>" (or read, or too large); a pipe
    // or a device cannot be opened.
    static FileBytes Read(const std::string& fileName);

    std::span<const std::uint8_t> Span() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};
