#include "core/filebytes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exception.h"

namespace {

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

[[noreturn]] void SystemFailure(const std::string& fileName, const char* what, int error)
{
    throw Exception(AnsiString(fileName + ": " + what + ": " + std::strerror(error)));
}

} // namespace

FileBytes FileBytes::Read(const std::string& fileName)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer and
    // freeze the window.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        SystemFailure(fileName, "cannot be opened", errno);
    const Descriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        SystemFailure(fileName, "cannot be read", errno);
    if (S_ISDIR(status.st_mode))
        SystemFailure(fileName, "cannot be opened", EISDIR);
    // A pipe or a device has no size to check first and may never end.
    if (!S_ISREG(status.st_mode))
        throw Exception(AnsiString(fileName + ": cannot be opened: it is not a regular file"));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > kMaxSize)
        throw Exception(AnsiString(fileName + ": the file is too large: " + std::to_string(size) +
                                   " bytes, more than the " + std::to_string(kMaxSize) +
                                   " bytes a picture file may have"));

    FileBytes result;
    result.data_.reset(new (std::nothrow) std::uint8_t[size]);
    if (!result.data_)
        throw Exception(AnsiString(fileName + ": not enough memory to read the file"));
    // A file that shrinks while it is read ends where its bytes end.
    while (result.size_ < size) {
        const ssize_t got = ::read(fd, result.data_.get() + result.size_, size - result.size_);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            SystemFailure(fileName, "cannot be read", errno);
        }
        if (got == 0)
            break;
        result.size_ += static_cast<std::size_t>(got);
    }
    return result;
}
