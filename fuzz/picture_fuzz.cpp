// libFuzzer target for ReadPicture, which tells PNG, JPEG and TIFF files from
// BMP files by their content, as fuzz/twice.h checks it, and for the count
// of a TIFF file's pages. Its seeds are PNG, JPEG and TIFF files; what the
// fuzzer makes of them may turn into a BMP file too.
#include "formats/picture.h"
#include "fuzz/twice.h"

namespace {

// What a decoder may take beside the bitmap in a run: a TIFF strip of a few
// thousand samples a pixel holds gigabytes, which the program's budget
// refuses on a machine without them, and so must the fuzzer's.
constexpr std::uint64_t kFuzzMaxDecoderBytes = std::uint64_t{256} << 20;

// ReadPicture has no ceiling of its own below the program's: the check holds
// it to the fuzzer's, as the memory budget would.
void FitsTheFuzzer(const PictureNeeds& needs)
{
    if (std::uint64_t(needs.width) * std::uint64_t(needs.height) > fuzz::kFuzzMaxPixels ||
        needs.decoderBytes > kFuzzMaxDecoderBytes)
        throw Exception(AnsiString(std::string(fuzz::kName) + ": over the fuzzer's ceiling"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DecodeTwice([](ByteSource& source) { return ReadPicture(source, fuzz::kName, PictureCheck(FitsTheFuzzer)); },
                      {data, size});
    // The walk of a TIFF file's chain of pages, which the preview makes on
    // any file that starts as one.
    MemoryBytes source({data, size});
    TiffPageCount(source);
    return 0;
}
