#pragma once
// ZSoft PCX reader.

#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes a PCX file.  A first byte other than 10 or 205 yields an empty bitmap
// without an error.  Encoding 1 is run-length (runs may cross scan lines), any
// other value uncompressed.
//
// Layouts: 1 plane of 1 bit -> Bits1 black and white; 1 plane of 2 or 4 bits and
// 4 planes of 1 bit -> Bits4 with the header's 16-colour palette (a grey ramp
// when the palette-info field is 2, the 16 standard colours for version 3);
// 1 plane of 8 bits -> Bits8 with the 768-byte palette that follows the marker
// byte 12 standing 769 bytes before the end of the file (those bytes are not
// image data); without that marker the palette is a grey ramp (the usual
// meaning of a paletteless 8-bit file, whatever the palette-info field says);
// 3 planes of 8 bits -> Bits24.
//
// Throws ImageError("Invalid color format in PCX file.") for other plane and bit
// combinations, and ImageError("Cannot load image. Invalid or unexpected PCX
// image format.") for a cut-short header or image data, a scan line shorter
// than the picture's width, or a picture over the bitmap size limit.
Bitmap ReadPcx(std::span<const uint8_t> data, const DecodeLimits& limits = {});

}  // namespace dravonel
