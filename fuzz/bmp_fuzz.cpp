// libFuzzer target for the BMP reader, as fuzz/twice.h checks it.
#include "formats/bmp/bmp.h"
#include "fuzz/twice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DecodeTwice([](ByteSource& source) { return ReadBmp(source, fuzz::kName, {}, fuzz::kFuzzMaxPixels); },
                      {data, size});
    return 0;
}
