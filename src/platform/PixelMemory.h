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

}  // namespace dravonel
