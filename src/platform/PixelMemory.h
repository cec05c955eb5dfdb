#pragma once
// Memory for pictures.  A 12-megapixel picture is 36 MB; taken in 4 KB pages,
// each picture made costs thousands of page faults, which on virtual machines
// cost more than filling the memory.  Large blocks are asked of the kernel in
// huge pages where it offers them (transparent huge pages on request).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace dravonel {

struct PixelMemoryFree {
  void operator()(uint8_t* p) const noexcept { std::free(p); }
};
using PixelBuffer = std::unique_ptr<uint8_t[], PixelMemoryFree>;

// `bytes` of memory, zeroed with `zero`; throws std::bad_alloc.
PixelBuffer AllocatePixels(size_t bytes, bool zero);

// Keeps freed blocks of up to 32 MB (a file's bytes, a decoder's rows) in the
// heap for the next file instead of giving them back to the kernel, which
// would hand them out again page by page.  The C library decides this by
// itself in a small program; in the window's process it gave every block
// back, and a run cost a third more CPU than dravonel-cli's.
void KeepFreedBlocksForReuse();

}  // namespace dravonel
