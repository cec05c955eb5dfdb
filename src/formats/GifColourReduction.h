#pragma once
// Colour reduction for GIF output: a 24-bit picture becomes an index image over
// a palette of at most 256 colours, optionally with error diffusion.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/ListChoices.h"

namespace dravonel {

struct PaletteImage {
  int width = 0;
  int height = 0;
  // width * height palette indices, rows top to bottom, no padding.
  std::vector<uint8_t> indices;
  // The palette's colours in index order, then black up to 256 entries.
  std::array<Rgb, 256> colorTable{};
};

// Reduces the picture to at most 256 colours.  A bitmap that is not 24-bit is
// converted to 24 bits in place first.
PaletteImage ReduceToPalette(Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither);

// The same reduction without touching the bitmap: rows of any layout are read
// as 24-bit rows one at a time.
PaletteImage ReduceToPaletteCopy(const Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither);

// The palette an optimised reduction would use for this picture (octree colours
// between the fixed system colours), 256 entries.
std::array<Rgb, 256> OptimizedPalette(const Bitmap& bitmap);

}  // namespace dravonel
