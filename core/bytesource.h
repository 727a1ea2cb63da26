#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

// Bytes read where they lie, a piece at a time: a file, or bytes already in
// memory. A reader asks only for what it needs, so a file that is refused
// after its headers costs no more than reading them.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // How many bytes the source held when it was opened.
    virtual std::uint64_t Size() const = 0;

    // Reads the buffer's size in bytes from offset on into buffer and
    // returns how many it read: fewer only where the source ends first, as a
    // file does that shrank after it was opened. Raises Exception naming the
    // source when the system cannot read it.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;

    // The same into each of pieces in turn, as into their concatenation:
    // rows go straight to their places in a bitmap, in a few reads.
    virtual std::size_t ReadScattered(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces)
    {
        std::size_t done = 0;
        for (const std::span<std::uint8_t> piece : pieces) {
            const std::size_t got = ReadAt(offset + done, piece);
            done += got;
            if (got < piece.size())
                break;
        }
        return done;
    }

    // All the bytes, where they are in memory already, so that a reader
    // need not copy them; none for a file.
    virtual std::optional<std::span<const std::uint8_t>> InMemory() const { return std::nullopt; }
};

// Bytes already in memory, for the tests and the fuzzer.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const override { return bytes_.size(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override
    {
        if (offset >= bytes_.size())
            return 0;
        const std::size_t n = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
        if (n != 0) // an empty buffer may have no address
            std::memcpy(buffer.data(), bytes_.data() + offset, n);
        return n;
    }

    std::optional<std::span<const std::uint8_t>> InMemory() const override { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};
