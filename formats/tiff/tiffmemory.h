#pragma once

// A libtiff handle over a TIFF file's bytes in memory, and the first error
// libtiff reported on it. The handlers are the handle's own (libtiff's
// per-handle handlers), not the process's, so that pictures decoded at once
// on several threads keep their messages apart and nothing is written to
// the standard error.

#include <tiffio.h>

#include <string>

#include "formats/bmp/format.h"

namespace formats {

// A libtiff seek procedure's move of a cursor at at in size bytes: where it
// is now, or -1, at left as it was, for a whence it does not know. A seek
// past the end is allowed, as lseek allows it; reads from there give nothing.
toff_t SeekCursor(toff_t& at, toff_t size, toff_t offset, int whence);

class TiffMemory {
public:
    // Opens the bytes, which must outlive the handle; raises Exception naming
    // the file when libtiff cannot read its header or its first directory.
    TiffMemory(Bytes bytes, const std::string& fileName);
    ~TiffMemory();
    TiffMemory(const TiffMemory&) = delete;
    TiffMemory& operator=(const TiffMemory&) = delete;

    TIFF* Handle() const { return tiff_; }

    // The first error libtiff reported since the handle was opened, as
    // "module: message"; empty when there was none.
    const std::string& Error() const { return error_; }

    // Raises Exception "fileName: the file is damaged: its TIFF data cannot
    // be decoded: <why>", why being libtiff's first error, else the reason
    // a call of libtiff's gave, else libtiff's first warning, else fallback.
    [[noreturn]] void FailDecoding(const char* fallback, const char* reason = nullptr);

private:
    static int OnError(TIFF*, void* self, const char* module, const char* format, va_list args);
    static int OnWarning(TIFF*, void* self, const char* module, const char* format, va_list args);
    void Keep(std::string& first, const char* module, const char* format, va_list args) const;

    struct Cursor {
        Bytes bytes;
        toff_t at = 0;
    };
    static tsize_t Read(thandle_t cursor, tdata_t buffer, tsize_t size);
    static tsize_t Write(thandle_t, tdata_t, tsize_t);
    static toff_t Seek(thandle_t cursor, toff_t offset, int whence);
    static int Close(thandle_t);
    static toff_t Size(thandle_t cursor);
    static int Map(thandle_t cursor, tdata_t* base, toff_t* size);
    static void Unmap(thandle_t, tdata_t, toff_t);

    const std::string& fileName_;
    Cursor cursor_;
    std::string error_;
    std::string warning_;
    TIFF* tiff_ = nullptr;
};

} // namespace formats
