// libFuzzer target for the GIF reader: any input either decodes or fails with ImageError.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/GifReader.h"
#include "platform/ImageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A logical screen is not backed by data: a tiny file may ask for a 2 GB
  // white picture, which is allowed but makes fuzzing crawl.  Such screens are
  // skipped here; their refusal above the bitmap limit is covered by the tests.
  for (size_t at : {size_t{0}, size_t{4}}) {
    if (size >= at + 10 && std::memcmp(data + at, "GIF", 3) == 0) {
      const uint32_t w = data[at + 6] | data[at + 7] << 8, h = data[at + 8] | data[at + 9] << 8;
      if (static_cast<uint64_t>(w) * h > (1u << 22)) return 0;
      break;
    }
  }
  try {
    dravonel::Bitmap picture = dravonel::ReadGif({data, size});
    if (!picture.empty()) (void)picture.pixel(picture.width() - 1, picture.height() - 1);
  } catch (const dravonel::ImageError&) {
  }
  return 0;
}
