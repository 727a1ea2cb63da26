#include "core/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "core/exception.h"
#include "core/translate.h"

namespace {

// The temporary files that exist now. A file is created and renamed with
// this lock held, so that AbandonWritesUnderWay, which takes it for good,
// sees every temporary file there is and none appears after it.
struct UnderWay {
    std::mutex mutex;
    std::set<std::string> names;
};

// Never destroyed, so that a write during exit still finds it.
UnderWay& Writes()
{
    static UnderWay& writes = *new UnderWay;
    return writes;
}

[[noreturn]] void Fail(const std::string& path, int error)
{
    // TRANSLATORS: the file's name, then the system's reason ("Permission denied").
    throw Exception(AnsiString(Format(_("%s: the file cannot be written: %s"), path.c_str(), std::strerror(error))));
}

std::string TemporaryPattern(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

// The permissions the file gets: an existing file's own, else what the
// umask leaves. The umask can only be read by setting it; nothing else in
// the program sets it, and this runs under the lock.
mode_t ModeFor(const std::string& path)
{
    struct stat existing{};
    if (stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// Creates the temporary file and records it; returns its descriptor.
int CreateTemporary(const std::string& path, std::string& temporary)
{
    UnderWay& writes = Writes();
    const std::lock_guard lock(writes.mutex);
    temporary = TemporaryPattern(path);
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(path, errno);
    if (fchmod(fd, ModeFor(path)) != 0) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        Fail(path, error);
    }
    writes.names.insert(temporary);
    return fd;
}

// Renames the temporary file over path, or removes it; returns 0 or the error.
int Finish(const std::string& path, const std::string& temporary, int error)
{
    UnderWay& writes = Writes();
    const std::lock_guard lock(writes.mutex);
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temporary.c_str());
    writes.names.erase(temporary);
    return error;
}

// Writes all of bytes; returns 0 or the error. A write cut short (a full
// disk, the file size limit) goes on from where it stopped, so that the
// error it then meets is the one reported.
int WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace

void WriteFileWhole(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    int error = WriteAll(fd, bytes);
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    error = Finish(path, temporary, error);
    if (error != 0)
        Fail(path, error);
}

void AbandonWritesUnderWay()
{
    UnderWay& writes = Writes();
    writes.mutex.lock(); // for good: the process ends holding it
    for (const std::string& name : writes.names)
        unlink(name.c_str());
}
