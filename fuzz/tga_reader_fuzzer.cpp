// libFuzzer target for the TGA reader: any input either decodes or fails with ImageError.
#include <cstddef>
#include <cstdint>

#include "formats/TgaReader.h"
#include "platform/ImageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Unknown image types give a blank picture of the declared size without
  // reading data; large ones are skipped so that runs stay fast.
  if (size >= 18) {
    const int type = data[2];
    const bool known = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
    const uint32_t w = data[12] | data[13] << 8, h = data[14] | data[15] << 8;
    if (!known && static_cast<uint64_t>(w) * h > (1u << 22)) return 0;
  }
  try {
    dravonel::Bitmap picture = dravonel::ReadTga({data, size});
    if (!picture.empty()) (void)picture.pixel(picture.width() - 1, picture.height() - 1);
  } catch (const dravonel::ImageError&) {
  }
  return 0;
}
