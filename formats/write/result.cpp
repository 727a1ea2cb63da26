/*
 * Maps result formats to their encoders and suffixes, and words or file names back to formats. A
 * file name is cut down to its suffix and looked up in the same table as a typed word, so both
 * accept the same spellings.
 */
#include "formats/write/result.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "formats/write/encode.h"

namespace {

// Each word a format goes by, suffix or name, in lower case.
constexpr std::array<std::pair<std::string_view, ResultFormat>, 5> kWords{{
    {"png", ResultFormat::Png},
    {"bmp", ResultFormat::Bmp},
    {"tif", ResultFormat::Tiff},
    {"tiff", ResultFormat::Tiff},
    {"pbm", ResultFormat::Pbm},
}};

// The four-iterator std::equal makes words of different lengths unequal instead of reading past
// the shorter. The casts are needed because std::tolower is undefined for negative char values.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::vector<std::uint8_t> EncodeResult(ResultFormat format, const TBitmap& result, std::string_view fileName)
{
    switch (format) {
    case ResultFormat::Png:
        return EncodeBlackAndWhitePng(result, fileName);
    case ResultFormat::Bmp:
        return EncodeBlackAndWhiteBmp(result, fileName);
    case ResultFormat::Tiff:
        return EncodeBlackAndWhiteTiff(result, fileName);
    case ResultFormat::Pbm:
        // Leaves the switch for the return below it, which a format without a case of its own
        // would reach too.
        break;
    }
    return EncodeBlackAndWhitePbm(result, fileName);
}

std::optional<ResultFormat> ResultFormatNamed(std::string_view kind)
{
    for (const auto& [word, format] : kWords)
        if (SameIgnoringCase(kind, word))
            return format;
    return std::nullopt;
}

std::optional<ResultFormat> ResultFormatOfName(std::string_view fileName)
{
    // A slash after the last dot means the dot belongs to a directory: "out.d/page" has no suffix.
    // "page." gives an empty word, which matches nothing.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    return ResultFormatNamed(fileName.substr(dot + 1));
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view ResultSuffix(ResultFormat format)
{
    switch (format) {
    case ResultFormat::Png:
        return "png";
    case ResultFormat::Bmp:
        return "bmp";
    case ResultFormat::Tiff:
        return "tif";
    case ResultFormat::Pbm:
        break;
    }
    return "pbm";
}
