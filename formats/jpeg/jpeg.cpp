// JPEG streams, decoded by libjpeg a few rows at a time straight into the
// bitmap's rows as blue-green-red. libjpeg reports errors, warnings and
// progress through callbacks; each call into it is made from Guarded, where a
// callback that must stop it jumps back to, so that no jump crosses a frame
// of ours that has anything to destroy, and each stop becomes an Exception
// (or LoadCancelled) there.
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio> // before jpeglib.h, which uses size_t and FILE without including them
#include <optional>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "formats/jpeg/jpegmarkers.h"
#include "formats/resolution.h"
#include "formats/stream.h"
#include "core/exception.h"

namespace formats {
namespace {

// A decompression and why it stopped, shared with libjpeg's callbacks.
struct JpegSession {
    enum class Stop { Error, NoMemory, TooLarge, Cancelled };

    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    Stop stop = Stop::Error;
    char message[JMSG_LENGTH_MAX] = {};
    const PictureCheck* check = nullptr;
    std::uint64_t scansCounted = 0;
    bool created = false;

    ~JpegSession()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

JpegSession& SessionOf(j_common_ptr info)
{
    return *static_cast<JpegSession*>(info->client_data);
}

[[noreturn]] void StopAt(JpegSession& session, JpegSession::Stop stop)
{
    session.stop = stop;
    std::longjmp(session.jump, 1);
}

// An error, or a warning (a stream cut short, a damaged scan), which stops
// the decoding too, so that a picture loads whole or not at all. A side
// over libjpeg's limit is no fault of the file.
[[noreturn]] void ErrorExit(j_common_ptr info)
{
    JpegSession& session = SessionOf(info);
    info->err->format_message(info, session.message);
    const int code = info->err->msg_code;
    StopAt(session, code == JERR_OUT_OF_MEMORY   ? JpegSession::Stop::NoMemory
                    : code == JERR_IMAGE_TOO_BIG ? JpegSession::Stop::TooLarge
                                                 : JpegSession::Stop::Error);
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ErrorExit(info);
}

// Between rows of blocks while scans are read, and between rows of output.
// libjpeg meets no more scans than the markers held, unless they lied.
void ReportProgress(j_common_ptr info)
{
    JpegSession& session = SessionOf(info);
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (static_cast<std::uint64_t>(decompress->input_scan_number) > session.scansCounted) {
        std::snprintf(session.message, sizeof session.message, "Scan %d is past the %llu scans of its markers",
                      decompress->input_scan_number, static_cast<unsigned long long>(session.scansCounted));
        StopAt(session, JpegSession::Stop::Error);
    }
    const jpeg_progress_mgr& p = session.progress;
    const std::uint64_t passes = std::max(p.total_passes, p.completed_passes + 1);
    const std::uint64_t done =
        std::uint64_t(p.completed_passes) * 1000 + std::uint64_t(p.pass_counter) * 1000 / std::max(p.pass_limit, 1L);
    // The jump is made once the handler is left, which a jump out of it would
    // leave holding the exception.
    bool cancelled = false;
    try {
        session.check->Progress(done, passes * 1000);
    } catch (const LoadCancelled&) {
        cancelled = true;
    }
    if (cancelled)
        StopAt(session, JpegSession::Stop::Cancelled);
}

// Runs a call into libjpeg; false where a callback stopped it.
template <class Call>
bool Guarded(JpegSession& session, Call call)
{
    if (setjmp(session.jump) != 0)
        return false;
    call();
    return true;
}

[[noreturn]] void FailScans(const JpegMarkers& markers, std::uint64_t passes, const StreamOrigin& origin)
{
    const auto scans = static_cast<unsigned long long>(markers.scans);
    const auto most = static_cast<unsigned long long>(kJpegMaxPasses);
    if (origin.Embedded())
        Fail(origin.fileName, Fault::Unsupported,
             _("its embedded JPEG picture has %llu scans, as much work as %llu passes over its pixels, where at "
               "most %llu are decoded"),
             scans, static_cast<unsigned long long>(passes), most);
    throw Exception(Format(_("%s: the JPEG picture has %llu scans, as much work as %llu passes over its pixels, "
                             "where at most %llu are decoded"),
                           origin.fileName.c_str(), scans, static_cast<unsigned long long>(passes), most));
}

// Raises what stopped the session.
[[noreturn]] void FailJpeg(const JpegSession& session, const StreamOrigin& origin)
{
    switch (session.stop) {
    case JpegSession::Stop::Cancelled: throw LoadCancelled{};
    case JpegSession::Stop::NoMemory:
        if (origin.Embedded())
            Fail(origin.fileName, Fault::NoMemory, _("for decoding its embedded JPEG picture"));
        Fail(origin.fileName, Fault::NoMemory, _("for decoding its JPEG data"));
    case JpegSession::Stop::TooLarge:
        Fail(origin.fileName, Fault::TooLarge, _("libjpeg decodes JPEG pictures of at most %d pixels a side"),
             static_cast<int>(JPEG_MAX_DIMENSION));
    case JpegSession::Stop::Error: break;
    }
    if (origin.Embedded())
        Fail(origin.fileName, Fault::Damaged, _("its embedded JPEG picture cannot be decoded: %s"), session.message);
    Fail(origin.fileName, Fault::Damaged, _("its JPEG data cannot be decoded: %s"), session.message);
}

// libjpeg turns grey, YCbCr and RGB pictures into the bitmap's colours; CMYK
// ones, and those of another number of components (2, or 5 and more), whose
// colours it does not know, are kinds this reader does not show.
void RefuseColours(const jpeg_decompress_struct& info, const StreamOrigin& origin)
{
    const J_COLOR_SPACE space = info.jpeg_color_space;
    if (space == JCS_CMYK || space == JCS_YCCK) {
        if (origin.Embedded())
            Fail(origin.fileName, Fault::Unsupported, _("embedded JPEG pictures of CMYK colours are not supported"));
        throw Exception(Format(_("%s: JPEG pictures of CMYK colours are not supported"), origin.fileName.c_str()));
    }
    if (space != JCS_UNKNOWN)
        return;
    if (origin.Embedded())
        Fail(origin.fileName, Fault::Unsupported, _("embedded JPEG pictures of %d colour components are not supported"),
             info.num_components);
    throw Exception(Format(_("%s: JPEG pictures of %d colour components are not supported"), origin.fileName.c_str(),
                           info.num_components));
}

// The blocks a component's coefficients fill in libjpeg's buffer: its blocks
// rounded up to whole blocks of its sampling.
std::uint64_t BufferedBlocks(const jpeg_component_info& c)
{
    const auto round = [](std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; };
    return round(c.width_in_blocks, c.h_samp_factor) * round(c.height_in_blocks, c.v_samp_factor);
}

// Each scan walks every block of the components it holds, however few bits it
// adds, so the scans cost what the passes over those blocks cost.
void CheckScans(const jpeg_decompress_struct& info, const JpegMarkers& markers, const StreamOrigin& origin)
{
    std::uint64_t blocks = 0, walked = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        const std::uint64_t own = std::uint64_t{c.width_in_blocks} * c.height_in_blocks;
        blocks += own;
        walked += own * markers.scansOf[static_cast<std::uint8_t>(c.component_id)];
    }
    if (blocks != 0 && walked > kJpegMaxPasses * blocks)
        FailScans(markers, (walked + blocks - 1) / blocks, origin);
}

// A stream of several scans keeps every coefficient until the last one, 2
// bytes a sample; one of a single scan only a few rows of blocks.
std::uint64_t DecoderBytes(const jpeg_decompress_struct& info, const JpegMarkers& markers)
{
    std::uint64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        bytes += markers.scans > 1 || info.progressive_mode
                     ? BufferedBlocks(c) * sizeof(JBLOCK)
                     : std::uint64_t{c.width_in_blocks} * DCTSIZE * c.v_samp_factor * DCTSIZE * 4;
    }
    return bytes;
}

// Where each decoded pixel goes in a picture turned as Exif's orientation
// says: (x, y), or (y, x) for the orientations that transpose, then mirrored
// across the width, the height, or both.
struct Turn {
    bool transpose, mirrorX, mirrorY;
};
constexpr std::array<Turn, 9> kTurns = {{{false, false, false},
                                         {false, false, false},
                                         {false, true, false},
                                         {false, true, true},
                                         {false, false, true},
                                         {true, false, false},
                                         {true, true, false},
                                         {true, true, true},
                                         {true, false, true}}};

constexpr int kBatchRows = 16;

// Batches of decoded rows placed where the turn puts them. A turn that
// transposes writes each column of a batch as a run of pixels of one row, so
// that every cache line of the bitmap is written once a batch, not once a
// pixel.
class TurnedRows {
public:
    TurnedRows(TBitmap& bitmap, int orientation) : turn_(kTurns[static_cast<std::size_t>(orientation)])
    {
        rows_.reserve(static_cast<std::size_t>(bitmap.GetHeight()));
        for (int y = 0; y < bitmap.GetHeight(); ++y)
            rows_.push_back(bitmap.GetScanline(y));
        width_ = bitmap.GetWidth();
        height_ = bitmap.GetHeight();
    }

    // count rows of width pixels, rowBytes apart in batch, from row first of the decoded picture.
    void Place(const std::uint8_t* batch, std::size_t rowBytes, int first, int count, int width) const
    {
        if (turn_.transpose)
            return PlaceColumns(batch, rowBytes, first, count, width);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* row = batch + rowBytes * static_cast<std::size_t>(i);
            std::uint8_t* out = Row(turn_.mirrorY ? height_ - 1 - (first + i) : first + i);
            if (!turn_.mirrorX) {
                std::copy_n(row, 3 * static_cast<std::size_t>(width), out);
                continue;
            }
            for (int x = 0; x < width; ++x)
                std::copy_n(row + 3 * x, 3, out + 3 * static_cast<std::size_t>(width - 1 - x));
        }
    }

private:
    std::uint8_t* Row(int y) const { return rows_[static_cast<std::size_t>(y)]; }

    // Column x of the batch becomes part of row x (mirrored: of the last row
    // but x), its pixels at the batch's rows (mirrored: from the right).
    void PlaceColumns(const std::uint8_t* batch, std::size_t rowBytes, int first, int count, int width) const
    {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = Row(turn_.mirrorY ? height_ - 1 - x : x);
            for (int i = 0; i < count; ++i) {
                const int u = turn_.mirrorX ? width_ - 1 - (first + i) : first + i;
                std::copy_n(batch + rowBytes * static_cast<std::size_t>(i) + 3 * static_cast<std::size_t>(x), 3,
                            out + 3 * static_cast<std::size_t>(u));
            }
        }
    }

    Turn turn_;
    std::vector<std::uint8_t*> rows_;
    int width_ = 0, height_ = 0;
};

// The output rows, straight into the bitmap when the picture is upright, else
// in batches, each turned once it is full.
void ReadRows(JpegSession& session, TBitmap& bitmap, int orientation, const StreamOrigin& origin)
{
    jpeg_decompress_struct& info = session.info;
    const int width = static_cast<int>(info.output_width);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    std::vector<std::uint8_t> batch(orientation == 1 ? 0 : rowBytes * kBatchRows);
    const TurnedRows turned(bitmap, orientation);
    std::array<JSAMPROW, kBatchRows> rows{};
    while (info.output_scanline < info.output_height) {
        const int first = static_cast<int>(info.output_scanline);
        const int count = std::min<int>(kBatchRows, static_cast<int>(info.output_height) - first);
        for (int i = 0; i < count; ++i)
            rows[static_cast<std::size_t>(i)] =
                orientation == 1 ? bitmap.GetScanline(first + i) : batch.data() + rowBytes * static_cast<std::size_t>(i);
        for (int done = first + count; static_cast<int>(info.output_scanline) < done;) {
            const int filled = static_cast<int>(info.output_scanline) - first;
            const auto left = static_cast<JDIMENSION>(count - filled);
            if (!Guarded(session, [&] { jpeg_read_scanlines(&info, rows.data() + filled, left); }))
                FailJpeg(session, origin);
        }
        if (orientation != 1)
            turned.Place(batch.data(), rowBytes, first, count, width);
    }
}

// A session reading the stream, its handlers set and its header read.
void ReadHeader(JpegSession& session, Bytes stream, const StreamOrigin& origin)
{
    jpeg_decompress_struct& info = session.info;
    info.err = jpeg_std_error(&session.errors);
    session.errors.error_exit = ErrorExit;
    session.errors.emit_message = EmitMessage;
    info.client_data = &session;
    if (!Guarded(session, [&] { jpeg_create_decompress(&info); }))
        FailJpeg(session, origin);
    session.created = true;
    session.progress.progress_monitor = ReportProgress;
    info.progress = &session.progress;
    jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
    if (!Guarded(session, [&] { jpeg_read_header(&info, TRUE); }))
        FailJpeg(session, origin);
}

// JFIF's density where it gives one in dots an inch or a centimetre, else
// Exif's; across and down swapped with a turn that transposes the picture.
std::optional<TResolution> JpegResolution(const jpeg_decompress_struct& info, const JpegMarkers& markers,
                                          bool transposed)
{
    std::optional<TResolution> resolution = markers.exifResolution;
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2)) {
        const DensityUnit unit = info.density_unit == 1 ? DensityUnit::Inch : DensityUnit::Centimetre;
        if (const auto jfif = ResolutionFromDensity(info.X_density, info.Y_density, unit))
            resolution = jfif;
    }
    if (resolution && transposed)
        std::swap(resolution->xPixelsPerMetre, resolution->yPixelsPerMetre);
    return resolution;
}

} // namespace

TBitmap DecodeJpeg(Bytes stream, const StreamOrigin& origin)
{
    const JpegMarkers markers = ReadJpegMarkers(stream);
    JpegSession session;
    session.check = &origin.check;
    session.scansCounted = markers.scans;
    ReadHeader(session, stream, origin);
    jpeg_decompress_struct& info = session.info;
    CheckStreamSize("JPEG", info.image_width, info.image_height, origin);
    RefuseColours(info, origin);
    CheckScans(info, markers, origin);
    const int orientation = origin.Embedded() ? 1 : markers.orientation;
    const bool transposed = kTurns[static_cast<std::size_t>(orientation)].transpose;
    const auto width = static_cast<int>(transposed ? info.image_height : info.image_width);
    const auto height = static_cast<int>(transposed ? info.image_width : info.image_height);
    const std::uint64_t batch = orientation == 1 ? 0 : 3 * std::uint64_t{info.image_width} * kBatchRows;
    origin.check({width, height, origin.fileBytesHeld, DecoderBytes(info, markers) + batch});
    info.out_color_space = JCS_EXT_BGR;
    if (!Guarded(session, [&] { jpeg_start_decompress(&info); }))
        FailJpeg(session, origin);
    TBitmap bitmap = NewBitmap(width, height, origin.fileName);
    bitmap.SetResolution(JpegResolution(info, markers, transposed));
    ReadRows(session, bitmap, orientation, origin);
    if (!Guarded(session, [&] { jpeg_finish_decompress(&info); }))
        FailJpeg(session, origin);
    return bitmap;
}

} // namespace formats
