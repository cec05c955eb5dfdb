#pragma once
// Pictures and reference decoding shared by the writer tests.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "support/TestSupport.h"

namespace dravonel::writer_test {

using namespace dravonel::test;

inline const PixelLayout kAllLayouts[] = {PixelLayout::Bits1,  PixelLayout::Bits4,  PixelLayout::Bits8,
                                          PixelLayout::Bits15, PixelLayout::Bits16, PixelLayout::Bits24,
                                          PixelLayout::Bits32};

inline std::string LayoutName(PixelLayout layout) { return std::to_string(BitsPerPixel(layout)) +
                                                           (layout == PixelLayout::Bits15 ? "(5-5-5)" : "") + " bits"; }

// A picture with stretches of equal pixels and stretches of noise, so that
// run-length coders meet both.  Palette layouts get a palette of arbitrary
// colours (not the default one) so that lost or remapped palettes show.
inline Bitmap SamplePicture(int width, int height, PixelLayout layout, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  Bitmap bmp(width, height, layout);
  if (IsPaletteLayout(layout)) {
    std::vector<Rgb> pal(static_cast<size_t>(MaxPaletteSize(layout)));
    for (auto& c : pal) c = Rgb{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    bmp.setPalette(pal);
  }
  const int colours = IsPaletteLayout(layout) ? MaxPaletteSize(layout) : 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool flat = ((x / 7) + y) % 3 == 0;
      const uint32_t v = flat ? (static_cast<uint32_t>(y) * 2654435761u) : rng();
      if (colours) {
        bmp.setIndex(x, y, static_cast<int>(v % static_cast<uint32_t>(colours)));
      } else {
        bmp.setPixel(x, y, Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
      }
    }
  }
  if (layout == PixelLayout::Bits32) {
    // The fourth byte carries no colour; writers must not let it leak into one.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bmp.row(y)[4 * x + 3] = static_cast<uint8_t>(rng());
  }
  return bmp;
}

using ::dravonel::test::DecodeWithPillow;
using ::dravonel::test::PillowPython;

inline uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }
inline uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) | (uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

}  // namespace dravonel::writer_test
