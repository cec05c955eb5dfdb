#pragma once
// GIF output: one frame with a local colour table, LZW or run-length coded.

#include <cstdint>
#include <vector>

#include "formats/GifColorReduction.h"
#include "platform/Bitmap.h"

namespace dravonel {

// Values are the list positions the settings store.
enum class GifCompression {
  Lzw = 0,
  Rle = 1,
};

inline constexpr int kGifCompressionCount = 2;

// Process-wide choices used by EncodeGif(const Bitmap&).  They hold Netscape,
// Nearest and Lzw until first set.  Each argument is a list position; -1 (no
// selection) or any position outside the list keeps the value in force.
// Safe to call from any thread.
void SetGifDefaults(int paletteListPos, int ditherListPos, int compressionListPos);
GifPaletteMode GifDefaultPalette();
GifDitherMode GifDefaultDither();
GifCompression GifDefaultCompression();

// Encodes the bitmap as a complete GIF file with the current process-wide
// choices.  Palette bitmaps keep their own colour table; others are reduced.
// Throws ImageError for sizes above 65535 and for pixel indices outside a
// palette bitmap's colour table ("Color not in color table").
std::vector<uint8_t> EncodeGif(const Bitmap& bitmap);

// The same with explicit choices, for callers that capture them per file.
std::vector<uint8_t> EncodeGif(const Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither,
                               GifCompression compression);

}  // namespace dravonel
