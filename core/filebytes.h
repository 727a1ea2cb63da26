#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/bytesource.h"

// The bytes of a regular file, read where they lie with pread and preadv as
// they are asked for. The file is not mapped: one that shrinks while it is read must
// come up short, not fault.
class FileBytes final : public ByteSource {
public:
    // The most bytes a picture file may have: 2 GiB, more than any BMP of
    // kBmpMaxPixels pixels needs.
    static constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 31;

    // Opens the regular file fileName. Raises Exception "fileName: cannot be
    // opened: <the system's reason>" (or read, or too large); a pipe or a
    // device cannot be opened.
    explicit FileBytes(const std::string& fileName);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
    std::size_t ReadScattered(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) override;

private:
    std::string fileName_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};
