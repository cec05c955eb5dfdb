#pragma once
#include "platform/Bitmap.h"

namespace dravonel {

// The logo scaled so that its longer side is percent % of the picture's longer
// side (whole-number division), aspect kept, halves rounded to even.  The new
// bitmap starts white and takes one source pixel per target pixel; pixels of
// a reported transparent colour are left out (they stay white).
Bitmap ScaleLogo(const Bitmap& logo, int pictureWidth, int pictureHeight, int percent);

// The colour left out when the logo is drawn: the reader's transparent colour
// for an unscaled logo that has one; white for a two-colour logo; otherwise the
// bottom-left pixel.
Rgb LogoKeyColour(const Bitmap& logo, bool scaled);

}  // namespace dravonel
