/*
 * Takes one job from its input to its output and turns a failure on the way into an error text.
 * ConvertFile times the job and catches what Convert throws; Convert reads, binarizes and encodes,
 * and writes last, so a picture that cannot be read or encoded leaves the output untouched.
 * Standard input and named pipes are read whole into memory first, other paths through FileBytes.
 * The job's memory share is asked for by the check handed to ReadPicture and held until Convert
 * ends.
 */
#include "cli/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "core/bytesource.h"
#include "core/exception.h"
#include "core/filebytes.h"
#include "core/translate.h"
#include "core/wholefile.h"
#include "formats/picture.h"
#include "formats/write/result.h"

namespace {

[[noreturn]] void Fail(std::string message)
{
    throw Exception(AnsiString(std::move(message)));
}

// The name the messages give standard input.
std::string ShownInput(const std::string& input)
{
    return input == "-" ? std::string(_("standard input")) : input;
}

// All the bytes of a stream (standard input, a pipe), up to the most a
// picture file may have.
std::vector<std::uint8_t> ReadStream(int fd, const std::string& shown)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        // A signal that interrupts the read before it got any bytes is no failure, so the call is
        // made again; this test must stand before the one that throws.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(Format(_("%s: the file cannot be read: %s"), shown.c_str(), std::strerror(errno)));
        // Tested before the bytes are added, so the vector never holds more than the limit; a
        // stream of exactly kMaxSize bytes passes.
        if (bytes.size() + static_cast<std::size_t>(got) > FileBytes::kMaxSize)
            Fail(Format(_("%s: the file is too large: more than the %s bytes a picture file may have"), shown.c_str(),
                        std::to_string(FileBytes::kMaxSize).c_str()));
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

// A named pipe's bytes ("binarize <(curl ...)"), read whole as standard input's are.
std::vector<std::uint8_t> ReadPipe(const std::string& input)
{
    const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(Format(_("%s: the file cannot be opened: %s"), input.c_str(), std::strerror(errno)));
    // ReadStream throws on a failed read or too long a stream, so the descriptor is closed on both
    // ways out.
    try {
        std::vector<std::uint8_t> bytes = ReadStream(fd, input);
        close(fd);
        return bytes;
    } catch (...) {
        close(fd);
        throw;
    }
}

bool IsPipe(const std::string& input)
{
    struct stat status{};
    return stat(input.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// As the window loads a file: the picture is refused before its pixels are
// read when the memory the system can give cannot hold it and its results;
// held is the job's share of it beside the other jobs'.
TBitmap ReadInput(const std::string& input, MemoryShare::Held& held)
{
    const std::string shown = ShownInput(input);
    const PictureCheck fitsInMemory([&shown, &held](const PictureNeeds& needs) { held.Ask(shown, needs); });
    if (input != "-" && !IsPipe(input)) {
        FileBytes file(input);
        return ReadPicture(file, shown, fitsInMemory);
    }
    const std::vector<std::uint8_t> bytes = input == "-" ? ReadStream(STDIN_FILENO, shown) : ReadPipe(input);
    MemoryBytes source(bytes);
    return ReadPicture(source, shown, fitsInMemory);
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            Fail(Format(_("%s: the file cannot be written: %s"), _("standard output"), std::strerror(errno)));
        // write may take only part: of 100000 bytes with 65536 taken, the next round offers the
        // remaining 34464.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void Convert(const Job& job, const Options& options, MemoryShare& memory, Outcome& outcome)
{
    // Declared first and so destroyed last: the result and the encoded bytes are freed before the
    // share is given back.
    MemoryShare::Held held(memory);
    TBitmap page = ReadInput(job.input, held);
    // Taken now because page is moved from below; outcome is the caller's, so a job that fails
    // later still has its size.
    outcome.width = page.GetWidth();
    outcome.height = page.GetHeight();
    const std::unique_ptr<TBitmap> result = BinarizeAsChosen(std::move(page), options.method, outcome.used);
    const std::string shownOutput = job.output == "-" ? std::string(_("standard output")) : job.output;
    const std::vector<std::uint8_t> bytes = EncodeResult(options.format, *result, shownOutput);
    if (job.output == "-")
        WriteStandardOutput(bytes);
    else
        WriteFileWhole(job.output, bytes);
}

} // namespace

Outcome ConvertFile(const Job& job, const Options& options, MemoryShare& memory)
{
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    // Set before anything can fail, so that a refused or unreadable input still names its method.
    outcome.used.method = options.method.method;
    if (!job.refusal.empty()) {
        outcome.error = job.refusal;
        return outcome;
    }
    try {
        Convert(job, options, memory, outcome);
    } catch (const Exception& failure) {
        outcome.error = failure.Message().c_str();
    } catch (const std::bad_alloc&) {
        // TRANSLATORS: the input's name.
        outcome.error = Format(_("%s: there is not enough memory to binarize it"), ShownInput(job.input).c_str());
    }
    // The time includes any wait for memory; a refused job keeps 0.
    outcome.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}
