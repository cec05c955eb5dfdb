#pragma once
// PNG output: IHDR, PLTE for palette pictures, tRNS for a picture marked
// transparent, IDAT and IEND; nothing else.

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Encodes the bitmap as a PNG byte stream.  Palette layouts keep their bit
// depth (colour type 3); every other layout is written as 8-bit RGB (colour
// type 2).  With `alpha`, a 32-bit picture's fourth byte is its alpha channel
// and it is written as 8-bit RGBA (colour type 6); a transparency mark then
// becomes alpha 0 on the pixels of its colour, since that colour type has no
// tRNS chunk.  compressionLevel is the zlib level 0..9.  Throws ImageError for
// an empty bitmap or a level outside 0..9.
std::vector<uint8_t> EncodePng(const Bitmap& bitmap, int compressionLevel, bool alpha);
inline std::vector<uint8_t> EncodePng(const Bitmap& bitmap, int compressionLevel) {
  return EncodePng(bitmap, compressionLevel, false);
}

}  // namespace dravonel
