#include "platform/PixelMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstring>
#include <new>

namespace dravonel {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this a block is not worth a huge page of its own.
constexpr size_t kHugeFrom = size_t{4} << 20;

}  // namespace

PixelBuffer AllocatePixels(size_t bytes, bool zero) {
  if (bytes < kHugeFrom) {
    void* p = zero ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return PixelBuffer(static_cast<uint8_t*>(p));
  }
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
  // A hint: where the kernel has no huge pages, the memory is as before.
  ::madvise(p, rounded, MADV_HUGEPAGE);
  if (zero) std::memset(p, 0, bytes);
  return PixelBuffer(static_cast<uint8_t*>(p));
}

void KeepFreedBlocksForReuse() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace dravonel
