/*
 * Reads a file whole into memory, up to a size limit, and raises Exception with the file's name on
 * failure. Read opens the file, turns away directories and oversized regular files, then fills a
 * buffer until read reports the end. A full buffer is replaced by one twice as large.
 */
#include "platform/bmp_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exception.h"

namespace {

// Closes the descriptor on every way out of Read, exceptions included. It can't be copied, as a
// copy would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The error number comes in as a value because later calls, such as the close during unwinding,
// may change errno.
[[noreturn]] void SystemFailure(const std::string& fileName, const char* what, int error)
{
    throw Exception(AnsiString(fileName + ": " + what + ": " + std::strerror(error)));
}

} // namespace

FileBytes FileBytes::Read(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        SystemFailure(fileName, "cannot be opened", errno);
    const Descriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        SystemFailure(fileName, "cannot be read", errno);
    if (S_ISDIR(status.st_mode))
        SystemFailure(fileName, "cannot be opened", EISDIR);

    const std::string tooLarge = " bytes a picture file may have";
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > kMaxSize)
        throw Exception(AnsiString(fileName + ": the file is too large: " + std::to_string(status.st_size) +
                                   " bytes, more than the " + std::to_string(kMaxSize) + tooLarge));

    // Regular files are read in one piece of their size (and one byte more,
    // to see the end); anything else (a pipe, a device) grows as it is read.
    std::size_t capacity = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 1 << 16;
    FileBytes result;
    for (;;) {
        if (capacity > kMaxSize + 1)
            throw Exception(AnsiString(fileName + ": the file is too large: more than the " +
                                       std::to_string(kMaxSize) + tooLarge));
        // The bytes are left uninitialised, since read overwrites them and size_ counts only those
        // filled.
        auto grown = std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[capacity]);
        if (!grown)
            throw Exception(AnsiString(fileName + ": not enough memory to read the file"));
        if (result.size_ != 0)
            std::memcpy(grown.get(), result.data_.get(), result.size_);
        result.data_ = std::move(grown);
        // A read may return less than asked for. A file of 100 bytes gets room for 101: one read
        // brings the 100, the next returns 0 and ends the loop without another buffer.
        while (result.size_ < capacity) {
            const ssize_t got = ::read(fd, result.data_.get() + result.size_, capacity - result.size_);
            if (got < 0) {
                // A signal interrupted the call before it brought data, so it is simply repeated.
                if (errno == EINTR)
                    continue;
                SystemFailure(fileName, "cannot be read", errno);
            }
            if (got == 0)
                return result;
            result.size_ += static_cast<std::size_t>(got);
        }
        capacity *= 2;
    }
}
