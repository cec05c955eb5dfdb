#pragma once
// TIFF output: uncompressed, little-endian, one image in one strip.

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Encodes the bitmap as TIFF: 1 bit as bilevel, 4 or 8 bits as palette colour
// (4-bit pictures lose the columns beyond the last multiple of 4), every other
// layout as 24-bit RGB.  With `alpha`, a 32-bit picture's fourth byte is its
// alpha channel and it is written as RGBA with an unassociated-alpha extra
// sample.  An empty bitmap gives no bytes at all.
std::vector<uint8_t> EncodeTiff(const Bitmap& bitmap, bool alpha);
inline std::vector<uint8_t> EncodeTiff(const Bitmap& bitmap) { return EncodeTiff(bitmap, false); }

}  // namespace dravonel
