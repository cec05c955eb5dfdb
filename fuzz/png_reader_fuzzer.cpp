// libFuzzer target: the PNG reader must refuse bad input with ImageError and
// never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/PngReader.h"
#include "platform/ImageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const dravonel::Bitmap bitmap = dravonel::ReadPng(std::span<const uint8_t>(data, size));
    volatile uint8_t sink = 0;
    for (int y = 0; y < bitmap.height(); ++y) sink = sink + bitmap.row(y)[bitmap.stride() - 1];
  } catch (const dravonel::ImageError&) {
  }
  return 0;
}
