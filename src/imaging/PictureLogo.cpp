/*
 * Scales a logo to a share of the picture's longer side, flattened onto white, and picks the
 * colour to leave out when it is drawn.
 */
#include "imaging/PictureLogo.h"

#include <algorithm>
#include <cmath>

namespace dravonel {

Bitmap ScaleLogo(const Bitmap& logo, int pictureWidth, int pictureHeight, int percent) {
  const int64_t longer = std::max(pictureWidth, pictureHeight);
  // A 1000 pixel side at 15 % gives 150; a 200 x 86 logo then has ratio 0.75 and becomes 150 x 64,
  // as 64.5 rounds to even.
  const int64_t target = longer * percent / 100;
  const int logoLonger = logo.height() > logo.width() ? logo.height() : logo.width();
  if (logoLonger == 0) return Bitmap();
  const double ratio = static_cast<double>(target) / logoLonger;
  const double w = std::nearbyint(logo.width() * ratio), h = std::nearbyint(logo.height() * ratio);
  Bitmap scaled(static_cast<int>(w), static_cast<int>(h), PixelLayout::Bits24);
  scaled.fill(Rgb{255, 255, 255});
  if (scaled.empty()) return scaled;
  const Rect all{0, 0, scaled.width(), scaled.height()};
  if (logo.transparent()) {
    // Stretched apart first, so that the keyed copy can leave the white of `scaled` showing;
    // unblended pixels still match the key exactly.
    Bitmap stretched(scaled.width(), scaled.height(), PixelLayout::Bits24);
    StretchCopy(logo, stretched, all);
    DrawKeyed(stretched, scaled, 0, 0, logo.transparentColour());
  } else {
    StretchCopy(logo, scaled, all);
  }
  return scaled;
}

Rgb LogoKeyColour(const Bitmap& logo, bool scaled) {
  // Scaling has already replaced the reader's colour with white, so it no longer serves as the
  // key.
  if (logo.transparent() && !scaled) return logo.transparentColour();
  if (logo.layout() == PixelLayout::Bits1) return Rgb{255, 255, 255};
  return logo.pixel(0, logo.height() - 1);
}

}  // namespace dravonel
