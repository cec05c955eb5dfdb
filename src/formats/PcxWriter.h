#pragma once
// PCX output: version 5, run-length encoded, three 8-bit colour planes per
// scan line, followed by a 256-colour palette block.

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Encodes the bitmap as PCX.  Palette pictures are expanded through their
// palette reduced to 6 bits per component; 15-, 16- and 32-bit pictures are
// taken as 24-bit.  Throws ImageError for an empty bitmap or one whose width or
// height does not fit the format's 16-bit fields.
std::vector<uint8_t> EncodePcx(const Bitmap& bitmap);

}  // namespace dravonel
