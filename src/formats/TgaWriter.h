#pragma once
// TGA output: run-length encoded, top-left origin, colour-mapped (type 9) for
// palette pictures and true colour (type 10) otherwise.

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Encodes the bitmap as TGA.  1-, 4- and 8-bit pictures are written as 8-bit
// colour-mapped with their own palette; 15-bit as stored, 16-bit (5-6-5)
// converted to 5-5-5; 24- and 32-bit as stored.  With `alpha`, a 32-bit
// picture's fourth byte is its alpha channel and the header says so (8
// attribute bits).  An empty bitmap gives no bytes at all.  Throws ImageError
// when the width or height does not fit 16 bits.
std::vector<uint8_t> EncodeTga(const Bitmap& bitmap, bool alpha);
inline std::vector<uint8_t> EncodeTga(const Bitmap& bitmap) { return EncodeTga(bitmap, false); }

}  // namespace dravonel
