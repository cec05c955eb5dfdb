// Feeds arbitrary bytes to the icon reader, with a stand-in PNG decoder that
// returns pictures of varied layouts so that drawing them is exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzHarness.h"
#include "platform/IcoCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const dravonel::EmbeddedPngDecoder png = [](std::span<const uint8_t> bytes) {
    if (bytes.size() < 12) throw dravonel::ImageError("short");
    const int w = bytes[8] % 40 + 1, h = bytes[9] % 40 + 1;
    const auto layout = bytes[10] & 1 ? dravonel::PixelLayout::Bits32 : dravonel::PixelLayout::Bits8;
    dravonel::Bitmap b(w, h, layout);
    for (size_t k = 0; k < b.byteSize() && 11 + k < bytes.size(); ++k) b.data()[k] = bytes[11 + k];
    if (bytes[10] & 2) b.setTransparent(true, dravonel::Rgb{bytes[11], 0, 0});
    return b;
  };
  const auto b = dravonel::fuzz::TryDecode([&] { return dravonel::ReadIcoPicture({data, size}, png); });
  if (b && !b->empty() && b->layout() != dravonel::PixelLayout::Bits32) dravonel::fuzz::Broken("icon not 32-bit");
  return 0;
}
