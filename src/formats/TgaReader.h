#pragma once
// Truevision TGA reader.

#include <cstdint>
#include <span>

#include "platform/Bitmap.h"

namespace dravonel {

// Decodes a TGA file of image type 1, 2, 3 (uncompressed colour-mapped, true
// colour, grey) or 9, 10, 11 (the same, run-length encoded).
//
// Layouts: colour-mapped -> Bits8 with the colour map as palette (map entries of
// 15/16, 24 or 32 bits; entry i of the map is palette index first-entry + i, so
// files whose map starts above 0 keep their colours; indices without a map entry
// are black); grey -> Bits8 with a 256-step grey palette; true colour of depth
// 15 or 16 -> Bits15 (the attribute bit cleared), 24 -> Bits24, 32 -> Bits32
// with the fourth byte kept.  Rows are bottom-up unless bit 5 of the image
// descriptor is set; pixels run right to left within a row when bit 4 is set.
// Run-length packets may run across row ends.
//
// Any other image type yields a picture of the declared size with no pixels
// read, all zero: Bits8 grey for depths up to 8, Bits15 for 15/16, Bits32 for
// 32, otherwise Bits24.
//
// Throws ImageError("Cannot load image. Invalid or unexpected TGA image format.")
// for a cut-short header, colour map or pixel data, a pixel depth or map entry
// size the image type does not allow, or a picture over the bitmap size limit.
Bitmap ReadTga(std::span<const uint8_t> data);

}  // namespace dravonel
