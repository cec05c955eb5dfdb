/*
 * Removes or rewrites transparency, which a picture can carry as an alpha channel or as one marked
 * colour. The alpha channel can be blended onto a background, and the mark can be replaced by a
 * background colour or turned into alpha. TransparentColourToAlpha followed by FlattenAlpha
 * therefore handles a picture that has both. Each function returns false and changes nothing if
 * its kind of transparency is absent.
 */
#include "imaging/Flatten.h"

#include <vector>

namespace dravonel {
namespace {

// Adding 127 rounds to the nearest level: colour 255 with alpha 128 over 100 gives (32640 + 12700
// + 127) / 255 = 178. The largest sum, 65152, still yields 255.
inline uint8_t Over(uint8_t colour, uint8_t alpha, uint8_t background) {
  return static_cast<uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

}  // namespace

bool FlattenAlpha(Bitmap& picture, Rgb background) {
  // Also guards the loop, which steps 4 bytes per pixel and reads alpha from the fourth.
  if (!picture.hasAlpha()) return false;
  for (int y = 0; y < picture.height(); ++y) {
    uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width(); ++x, p += 4) {
      const uint8_t a = p[3];
      p[0] = Over(p[0], a, background.b);
      p[1] = Over(p[1], a, background.g);
      p[2] = Over(p[2], a, background.r);
      p[3] = 255;
    }
  }
  picture.setHasAlpha(false);
  return true;
}

bool TransparentColourToAlpha(Bitmap& picture) {
  if (!picture.transparent()) return false;
  const Rgb key = picture.transparentColour();
  Bitmap out(picture.width(), picture.height(), PixelLayout::Bits32, Bitmap::Fill::Uninitialized);
  const bool hadAlpha = picture.hasAlpha();
  std::vector<uint8_t> bgr(static_cast<size_t>(picture.width()) * 3);
  for (int y = 0; y < picture.height(); ++y) {
    RowToBgr24(picture, y, bgr.data());
    // The source row is read directly only when it has alpha of its own; otherwise there may be no
    // fourth byte in it.
    const uint8_t* own = hadAlpha ? picture.row(y) : nullptr;
    uint8_t* p = out.row(y);
    for (size_t x = 0; x < static_cast<size_t>(picture.width()); ++x, p += 4) {
      const uint8_t* c = bgr.data() + 3 * x;
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
      // The readers keep the mark's colour to the marked pixels alone.
      const bool keyed = c[0] == key.b && c[1] == key.g && c[2] == key.r;
      // The mark wins over existing alpha: a keyed pixel becomes 0 even if its own value was 200.
      // Other pixels keep their alpha, or get 255 if there was none.
      p[3] = keyed ? 0 : own ? own[4 * x + 3] : 255;
    }
  }
  out.setHasAlpha(true);
  // Replaces the picture only now, since its rows are read until the loop ends.
  picture = std::move(out);
  return true;
}

bool FlattenTransparentColour(Bitmap& picture, Rgb background) {
  if (!picture.transparent()) return false;
  // Taken before the mark is cleared, because the comparisons below still need it.
  const Rgb key = picture.transparentColour();
  picture.setTransparent(false);
  if (IsPaletteLayout(picture.layout())) {
    // Changing the palette recolours the pixels that use the entry, so none has to be visited.
    // Duplicates of the key colour are replaced too.
    for (Rgb& entry : picture.palette()) {
      if (entry == key) entry = background;
    }
    return true;
  }
  const PixelLayout layout = picture.layout();
  if (layout == PixelLayout::Bits24 || layout == PixelLayout::Bits32) {
    const int step = layout == PixelLayout::Bits24 ? 3 : 4;
    for (int y = 0; y < picture.height(); ++y) {
      uint8_t* p = picture.row(y);
      for (int x = 0; x < picture.width(); ++x, p += step) {
        if (p[0] == key.b && p[1] == key.g && p[2] == key.r) {
          p[0] = background.b, p[1] = background.g, p[2] = background.r;
        }
      }
    }
    return true;
  }
  // Remaining layouts go through pixel and setPixel, which spares this function their packing.
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == key) picture.setPixel(x, y, background);
    }
  }
  return true;
}

}  // namespace dravonel
