#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// A block for the pixels of a bitmap, its bytes left as they come (the
// caller writes or clears them). Big blocks start on a huge-page boundary;
// a new one comes with its pages mapped, faulted in on the kernels' threads
// where a picture of its size gets more than one.
//
// Blocks of released big bitmaps are kept for the next bitmap, under one
// policy: only blocks of the size last asked for are kept, at most two; a
// request of another size gives the kept blocks back to the system first, and
// an allocation that fails gives back every kept block and tries once more.
// Raises std::bad_alloc when even that fails.
std::shared_ptr<std::uint8_t[]> AllocatePixels(std::size_t bytes);

// For a batch, whose jobs load pictures of many sizes at once: from now on
// released big blocks of any size are kept, at most count of them (the
// smallest let go first), and a request takes the smallest kept block that
// holds it; where none does, its new block takes the largest one's place.
// The kept blocks go back first; with count 0 the policy above holds again.
void KeepPixelBlocksOfAnySize(std::size_t count);

// The bytes of released blocks kept for reuse.
std::size_t KeptPixelBytes();

// After a picture of bytes pixel bytes is loaded: makes the blocks of its
// next two copies (the results of binarizing it) ready on another thread,
// their pages already faulted in, and keeps them as released blocks are
// kept, so that the first results cost what later ones do. The call
// returns at once; a picture of another size asked for later gives them
// back as it gives back any kept block.
void PreparePixels(std::size_t bytes);

// Until the blocks PreparePixels is making are kept: for tests and benchmarks.
void WaitForPreparedPixels();

// From now on every block handed out has each byte set to fill, or with no
// fill its bytes left as they come: so that a reader that leaves a pixel
// unwritten shows it (the fuzzer decodes each input with two fills).
void SetFreshPixelFill(std::optional<std::uint8_t> fill);
