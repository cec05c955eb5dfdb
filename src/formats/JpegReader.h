#pragma once
#include <cstdint>
#include <span>

#include "platform/Bitmap.h"

namespace dravonel {

// Decodes a JPEG file (baseline or progressive) at full size with the
// floating-point inverse DCT and block smoothing.  Colour files give a 24-bit
// picture; grey files are dithered (Floyd-Steinberg) to 236 evenly spaced
// greys and give an 8-bit picture with that 236-entry grey palette.  CMYK and
// YCCK files, pictures over kMaxBitmapBytes and files that end before the
// picture is complete are refused.  Throws ImageError("JPEG error #<code>").
Bitmap ReadJpeg(std::span<const uint8_t> data);

}  // namespace dravonel
