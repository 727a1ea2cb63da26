/*
 * Walks a JPEG stream's markers without decoding it, so that DecodeJpeg can weigh the scans' work
 * and choose a turn before libjpeg allocates for the pixels. ReadJpegMarkers steps from segment to
 * segment, counts scans in total and by component id, and hands the first Exif segment to
 * ExifOrientation and ExifResolution, which share one walk over its directory. Malformed data ends
 * a walk quietly, and what was gathered up to there is kept.
 */
#include "formats/jpeg/jpegmarkers.h"

#include <cstring>
#include <utility>

#include "formats/resolution.h"

namespace formats {
namespace {

constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kApp1 = 0xE1;

// The caller checks that at + 1 lies inside b; bytes 01 2C give 300.
std::uint16_t BigEndian16(Bytes b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// A TIFF field of 2 or 4 bytes, in the byte order of its header.
struct Tiff {
    // Begins at the TIFF header, past the Exif prefix, so the offsets stored in the data index it
    // directly.
    Bytes bytes;
    bool bigEndian;

    std::uint32_t U16At(std::size_t at) const { return bigEndian ? BigEndian16(bytes, at) : U16(bytes, at); }
    std::uint32_t U32At(std::size_t at) const
    {
        return bigEndian ? U16At(at) << 16 | U16At(at + 2) : U32(bytes, at);
    }
};

// These markers have no length field, so reading one after them would misplace the next marker.
bool StandsAlone(std::uint8_t code)
{
    return code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

// The first marker after the entropy-coded data that starts at from: a 0xFF
// byte followed by neither a stuffed 0 nor a restart marker.
std::size_t EndOfScanData(Bytes stream, std::size_t from)
{
    for (std::size_t at = from; at + 1 < stream.size(); ++at) {
        // The last byte is left out of the search, so that a 0xFF found here has a byte after it
        // to read.
        const void* ff = std::memchr(stream.data() + at, 0xFF, stream.size() - at - 1);
        if (!ff)
            break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - stream.data());
        const std::uint8_t next = stream[at + 1];
        if (next != 0 && !(next >= 0xD0 && next <= 0xD7))
            return at;
    }
    return stream.size();
}

void CountScan(Bytes segment, JpegMarkers& markers)
{
    // ReportProgress stops the decoding at a scan beyond this total, so a scan without component
    // data counts too.
    ++markers.scans;
    if (segment.empty())
        return;
    // Ids lie at bytes 1, 3, 5 and so on, each followed by a byte of table numbers; the second
    // bound holds when the first byte claims more components than the segment has.
    for (std::size_t i = 0; i < segment[0] && 1 + 2 * i < segment.size(); ++i)
        ++markers.scansOf[segment[1 + 2 * i]];
}

// The entries of IFD0 in the data of an APP1 segment ("Exif\0\0" and a TIFF
// header): entry(tiff, tag, at) for each whole entry, at its first byte.
template <class Entry>
void ForEachIfd0Entry(Bytes app1, Entry entry)
{
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < 6 + 8 || std::memcmp(app1.data(), kExif, 6) != 0)
        return;
    const Bytes bytes = app1.subspan(6);
    if (!(bytes[0] == bytes[1] && (bytes[0] == 'I' || bytes[0] == 'M')))
        return;
    const Tiff tiff{bytes, bytes[0] == 'M'};
    // 64 bits wide, so that adding to an offset near 0xFFFFFFFF cannot wrap past the bounds check.
    const std::uint64_t ifd = tiff.U32At(4);
    if (tiff.U16At(2) != 42 || ifd + 2 > bytes.size())
        return;
    const std::uint32_t entries = tiff.U16At(static_cast<std::size_t>(ifd));
    // An entry is 12 bytes: tag at 0, type at 2, count at 4, value or offset at 8. With the
    // directory at 8, entries start at 10, 22, 34.
    for (std::uint64_t i = 0, at = ifd + 2; i < entries && at + 12 <= bytes.size(); ++i, at += 12)
        entry(tiff, tiff.U16At(static_cast<std::size_t>(at)), static_cast<std::size_t>(at));
}

// The value of an entry of one RATIONAL, or nothing.
std::optional<double> RationalAt(const Tiff& tiff, std::size_t entry)
{
    constexpr std::uint32_t kRational = 5;
    // A rational's 8 bytes don't fit in the entry, which holds their offset instead.
    const std::uint64_t at = tiff.U32At(entry + 8);
    if (tiff.U16At(entry + 2) != kRational || tiff.U32At(entry + 4) != 1 || at + 8 > tiff.bytes.size())
        return std::nullopt;
    const std::uint32_t denominator = tiff.U32At(static_cast<std::size_t>(at + 4));
    if (denominator == 0)
        return std::nullopt;
    return static_cast<double>(tiff.U32At(static_cast<std::size_t>(at))) / denominator;
}

} // namespace

int ExifOrientation(Bytes app1)
{
    int orientation = 1;
    bool seen = false;
    ForEachIfd0Entry(app1, [&](const Tiff& tiff, std::uint32_t tag, std::size_t entry) {
        constexpr std::uint32_t kOrientation = 0x0112, kShort = 3;
        // The first orientation entry decides, even when its value is then refused; later ones are
        // ignored.
        if (tag != kOrientation || std::exchange(seen, true))
            return;
        const std::uint32_t value = tiff.U16At(entry + 8);
        // The range keeps the result a valid index into kTurns.
        if (tiff.U16At(entry + 2) == kShort && tiff.U32At(entry + 4) >= 1 && value >= 1 && value <= 8)
            orientation = static_cast<int>(value);
    });
    return orientation;
}

std::optional<TResolution> ExifResolution(Bytes app1)
{
    std::optional<double> x, y;
    std::uint32_t unit = 2; // inches where the tag is missing
    ForEachIfd0Entry(app1, [&](const Tiff& tiff, std::uint32_t tag, std::size_t entry) {
        constexpr std::uint32_t kXResolution = 0x011A, kYResolution = 0x011B, kResolutionUnit = 0x0128;
        if (tag == kXResolution)
            x = RationalAt(tiff, entry);
        else if (tag == kYResolution)
            y = RationalAt(tiff, entry);
        else if (tag == kResolutionUnit)
            unit = tiff.U16At(entry + 8);
    });
    // Unit 1 gives only the pixels' shape.
    if (!x || !y || (unit != 2 && unit != 3))
        return std::nullopt;
    return ResolutionFromDensity(*x, *y, unit == 2 ? DensityUnit::Inch : DensityUnit::Centimetre);
}

JpegMarkers ReadJpegMarkers(Bytes stream)
{
    JpegMarkers markers;
    bool exifSeen = false;
    if (stream.size() < 2 || stream[0] != 0xFF || stream[1] != kSoi)
        return markers;
    for (std::size_t at = 2; at + 1 < stream.size();) {
        if (stream[at] != 0xFF)
            break;
        const std::uint8_t code = stream[at + 1];
        if (code == 0xFF || StandsAlone(code)) { // fill bytes, restart markers
            // A fill byte advances by one, since the 0xFF after it may begin the real marker, as
            // in FF FF E1.
            at += code == 0xFF ? 1 : 2;
            continue;
        }
        if (code == kEoi || at + 4 > stream.size())
            break;
        // The length counts its own two bytes but not the marker's: 16 means 14 bytes of data and
        // the next marker at at + 18.
        const std::size_t length = BigEndian16(stream, at + 2);
        if (length < 2 || at + 2 + length > stream.size())
            break;
        const Bytes segment = stream.subspan(at + 4, length - 2);
        at += 2 + length;
        if (code == kApp1 && !exifSeen && segment.size() >= 4 && std::memcmp(segment.data(), "Exif", 4) == 0) {
            exifSeen = true;
            markers.orientation = ExifOrientation(segment);
            markers.exifResolution = ExifResolution(segment);
        } else if (code == kSos) {
            CountScan(segment, markers);
            // Compressed data has no length, so the next marker must be searched for; without one,
            // this returns the stream's size and the loop ends.
            at = EndOfScanData(stream, at);
        }
    }
    return markers;
}

} // namespace formats
