#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes bytes as the file path through a temporary file beside it (".NAME.XXXXXX"
// in the same folder), written, flushed to the disk and then renamed over
// path: an existing file is replaced whole or not at all, and keeps its
// permissions; a new one gets those the umask leaves of rw-rw-rw-. On any
// failure the temporary file is removed and Exception is raised, naming the
// file and saying why. Safe to call from several threads at once.
void WriteFileWhole(const std::string& path, std::span<const std::uint8_t> bytes);

// For a process about to end on a signal: removes the temporary files of the
// writes under way, so that each of their targets stays as it was, and holds
// off every write from then on. Call it from an ordinary thread (it takes a
// lock), never from a signal handler, and end the process right after.
void AbandonWritesUnderWay();
