#include "core/filebytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "core/exception.h"
#include "core/translate.h"

namespace {

// message names the file, then gives the system's reason, which strerror has
// in the user's language already.
[[noreturn]] void SystemFailure(const std::string& fileName, const char* message, int error)
{
    throw Exception(AnsiString(Format(message, fileName.c_str(), std::strerror(error))));
}

// The size of the regular file open as fd, within the ceiling.
std::uint64_t RegularFileSize(int fd, const std::string& fileName)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        SystemFailure(fileName, _("%s: the file cannot be read: %s"), errno);
    if (S_ISDIR(status.st_mode))
        SystemFailure(fileName, _("%s: the file cannot be opened: %s"), EISDIR);
    // A pipe or a device has no size to check first and may never end.
    if (!S_ISREG(status.st_mode))
        throw Exception(AnsiString(Format(_("%s: the file cannot be opened: it is not a regular file"), fileName.c_str())));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > FileBytes::kMaxSize)
        throw Exception(AnsiString(Format(_("%s: the file is too large: %s bytes, more than the %s bytes a picture "
                                            "file may have"),
                                          fileName.c_str(), std::to_string(size).c_str(),
                                          std::to_string(FileBytes::kMaxSize).c_str())));
    return size;
}

// One read call, made again when a signal interrupts it; how many bytes it
// read, 0 where the file ends (shorter than it was, if it shrank).
template <class Read>
std::size_t ReadOnce(const std::string& fileName, Read read)
{
    for (;;) {
        const ssize_t got = read();
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            SystemFailure(fileName, _("%s: the file cannot be read: %s"), errno);
    }
}

} // namespace

FileBytes::FileBytes(const std::string& fileName) : fileName_(fileName)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer and
    // freeze the window.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        SystemFailure(fileName, _("%s: the file cannot be opened: %s"), errno);
    try {
        size_ = RegularFileSize(fd_, fileName);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

FileBytes::~FileBytes()
{
    ::close(fd_);
}

std::size_t FileBytes::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t got = ReadOnce(fileName_, [&] {
            return ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        });
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::size_t FileBytes::ReadScattered(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces)
{
    std::size_t done = 0;
    std::size_t piece = 0, within = 0; // where the next byte goes
    std::vector<iovec> batch;
    batch.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
    while (piece < pieces.size()) {
        batch.clear();
        for (std::size_t i = piece; i < pieces.size() && batch.size() < IOV_MAX; ++i) {
            const std::span<std::uint8_t> rest = pieces[i].subspan(i == piece ? within : 0);
            batch.push_back({rest.data(), rest.size()});
        }
        const std::size_t got = ReadOnce(fileName_, [&] {
            return ::preadv(fd_, batch.data(), static_cast<int>(batch.size()), static_cast<off_t>(offset + done));
        });
        if (got == 0)
            break;
        done += got;
        // A read may stop anywhere, even inside a piece.
        for (std::size_t left = got; piece < pieces.size();) {
            const std::size_t room = pieces[piece].size() - within;
            if (left < room) {
                within += left;
                break;
            }
            left -= room;
            ++piece;
            within = 0;
        }
    }
    return done;
}
