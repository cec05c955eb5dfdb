// Feeds arbitrary bytes to the BMP reader: it must decode or refuse with its
// error, never crash, read out of bounds or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/BmpCodec.h"
#include "platform/ImageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const dravonel::Bitmap b = dravonel::ReadBmp({data, size});
    // Touch every row so that a wrong size shows up under the sanitizers.
    volatile uint8_t sink = 0;
    for (int y = 0; y < b.height(); ++y) sink = sink ^ b.row(y)[b.stride() - 1];
    // What we read we can write and read again.
    const dravonel::Bitmap again = dravonel::ReadBmp(dravonel::EncodeBmp(b));
    if (again.width() != b.width() || again.height() != b.height() || again.layout() != b.layout()) std::abort();
  } catch (const dravonel::ImageError&) {
  }
  return 0;
}
