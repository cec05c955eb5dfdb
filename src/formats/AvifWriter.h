#pragma once
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Encodes a bitmap as an AVIF file with libavif: 8-bit 4:2:0 YCbCr in full
// range, tagged as sRGB, at a quantiser that follows `quality` (clamped to
// 0..100; 100 is the finest).  With `alpha` and a 32-bit bitmap the fourth
// byte becomes the alpha plane.  One encoder thread at a fixed speed, so the
// same bitmap and options give the same bytes on one machine.  Throws
// ImageError for an empty bitmap, a side longer than 65536 pixels or an
// encoder failure: never an empty result.
std::vector<uint8_t> EncodeAvif(const Bitmap& bitmap, int quality, bool alpha = false);

}  // namespace dravonel
