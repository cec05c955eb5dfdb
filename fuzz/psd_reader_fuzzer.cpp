// libFuzzer target for the PSD reader: any input either decodes or fails with ImageError.
#include <cstddef>
#include <cstdint>

#include "formats/PsdReader.h"
#include "platform/ImageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    dravonel::Bitmap picture = dravonel::ReadPsd({data, size});
    if (!picture.empty()) (void)picture.pixel(picture.width() - 1, picture.height() - 1);
  } catch (const dravonel::ImageError&) {
  }
  return 0;
}
