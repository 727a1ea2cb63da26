#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A block for the pixels of a bitmap, its bytes left as they come (the
// caller writes or clears them). Big blocks start on a huge-page boundary.
//
// Blocks of released big bitmaps are kept for the next bitmap, under one
// policy: only blocks of the size last asked for are kept, at most two; a
// request of another size gives the kept blocks back to the system first, and
// an allocation that fails gives back every kept block and tries once more.
// Raises std::bad_alloc when even that fails.
std::shared_ptr<std::uint8_t[]> AllocatePixels(std::size_t bytes);

// The bytes of released blocks kept for reuse.
std::size_t KeptPixelBytes();
