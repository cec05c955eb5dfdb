// Feeds arbitrary bytes to the JPEG XL reader: it must decode or throw ImageError,
// never crash, hang or read out of bounds.  Small limits keep a few header
// bytes from making it decode huge blank canvases.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/JxlReader.h"
#include "platform/DecodeLimits.h"
#include "platform/ImageError.h"

namespace {
const dravonel::DecodeLimits kLimits{uint64_t{64} << 20, uint64_t{256} << 20};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const dravonel::Bitmap bitmap = dravonel::ReadJxl(std::span<const uint8_t>(data, size), kLimits);
    volatile size_t sink = bitmap.byteSize();
    (void)sink;
  } catch (const dravonel::ImageError&) {
  }
  return 0;
}
