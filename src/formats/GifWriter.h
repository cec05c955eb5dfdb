#pragma once
// GIF output: one frame with a local colour table, LZW or run-length coded.

#include <cstdint>
#include <vector>

#include "formats/GifColourReduction.h"
#include "platform/Bitmap.h"
#include "platform/ListChoices.h"

namespace dravonel {

// Encodes the bitmap as a complete GIF file with the given choices.  Palette
// bitmaps keep their own colour table; others are reduced (read row by row; the
// bitmap itself is not changed).  A transparent bitmap gets a transparent entry
// when its colour map has room.  An empty bitmap gives the 14-byte file.
// Throws ImageError: "Image too large for GIF" (width or height above 65535),
// "Color table too large" (a palette of more than 256 entries), "Color not in
// color table" (a pixel index outside the palette).
std::vector<uint8_t> EncodeGif(const Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither,
                               GifCompression compression);

}  // namespace dravonel
