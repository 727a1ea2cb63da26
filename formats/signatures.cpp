// Signatures of the kinds a user may take for pictures this program reads:
// the web's and cameras' formats, scanned documents, drawings and editors'
// files. Each is a fixed string at a fixed place, so that no BMP file,
// which starts "BM", is ever taken for one.
#include "formats/signatures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace formats {
namespace {

struct Signature {
    std::size_t at;
    std::string_view bytes;
    std::string_view kind;
};

using namespace std::string_view_literals;

constexpr std::array kSignatures{
    Signature{0, "GIF87a"sv, "GIF"sv},
    Signature{0, "GIF89a"sv, "GIF"sv},
    Signature{8, "WEBP"sv, "WebP"sv}, // after "RIFF" and the size, checked below
    Signature{0, "\0\0\0\x0CjP  \r\n\x87\n"sv, "JPEG 2000"sv},
    Signature{0, "\xFF\x4F\xFF\x51"sv, "JPEG 2000"sv},
    Signature{0, "\0\0\0\x0CJXL \r\n\x87\n"sv, "JPEG XL"sv},
    Signature{0, "\xFF\x0A"sv, "JPEG XL"sv},
    Signature{0, "\x97JB2\r\n\x1A\n"sv, "JBIG2"sv},
    Signature{0, "AT&TFORM"sv, "DjVu"sv},
    Signature{0, "%PDF-"sv, "PDF"sv},
    Signature{0, "%!PS"sv, "PostScript"sv},
    Signature{0, "\xC5\xD0\xD3\xC6"sv, "PostScript"sv}, // EPS with a preview
    Signature{0, "8BPS"sv, "PSD"sv},
    Signature{0, "gimp xcf"sv, "XCF"sv},
    Signature{0, "v/1\x01"sv, "OpenEXR"sv},
    Signature{0, "qoif"sv, "QOI"sv},
    Signature{0, "\0\0\x01\0"sv, "ICO"sv}, // and a count of pictures, checked below
};

bool At(Bytes head, std::size_t at, std::string_view bytes)
{
    return head.size() >= at + bytes.size() && std::memcmp(head.data() + at, bytes.data(), bytes.size()) == 0;
}

// What a signature too short to tell alone needs beside it: a WebP file's
// RIFF header, an icon file's count of pictures.
bool Confirmed(const Signature& s, Bytes head)
{
    if (s.kind == "WebP")
        return At(head, 0, "RIFF");
    if (s.kind == "ICO")
        return head.size() >= 6 && (head[4] | head[5]) != 0;
    return true;
}

std::uint32_t BigEndian32(Bytes b, std::size_t at)
{
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// An ISO media file ("ftyp" box): HEIF or AVIF by the brands it lists.
std::string_view MediaKind(Bytes head)
{
    if (!At(head, 4, "ftyp"))
        return {};
    const std::size_t box = std::min<std::size_t>(head.size(), BigEndian32(head, 0));
    bool heif = false;
    for (std::size_t at = 8; at + 4 <= box; at += 4) {
        if (at == 12)
            continue; // the minor version
        if (At(head, at, "avif") || At(head, at, "avis"))
            return "AVIF";
        heif = heif || At(head, at, "heic") || At(head, at, "heix") || At(head, at, "mif1") || At(head, at, "msf1");
    }
    return heif ? "HEIF" : "";
}

// P1 to P7 and white space: PBM, PGM, PPM and PAM.
bool IsNetpbm(Bytes head)
{
    return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' && std::isspace(head[2]);
}

} // namespace

std::string_view UnreadKind(Bytes head)
{
    for (const Signature& s : kSignatures)
        if (At(head, s.at, s.bytes) && Confirmed(s, head))
            return s.kind;
    if (IsNetpbm(head))
        return "Netpbm";
    return MediaKind(head);
}

} // namespace formats
