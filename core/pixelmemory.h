#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A block for the pixels of a bitmap, its bytes left as they come (the
// caller writes or clears them). Big blocks start on a huge-page boundary,
// and those of released bitmaps are kept for the next bitmap of the same
// size. Raises std::bad_alloc.
std::shared_ptr<std::uint8_t[]> AllocatePixels(std::size_t bytes);
