// Feeds arbitrary bytes to the JPEG XL reader: it must decode or throw ImageError,
// never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/JxlReader.h"
#include "platform/ImageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const dravonel::Bitmap bitmap = dravonel::ReadJxl(std::span<const uint8_t>(data, size));
    volatile size_t sink = bitmap.byteSize();
    (void)sink;
  } catch (const dravonel::ImageError&) {
  }
  return 0;
}
