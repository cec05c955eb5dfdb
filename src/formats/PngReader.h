#pragma once
#include <cstdint>
#include <span>

#include "platform/Bitmap.h"

namespace dravonel {

// Decodes a PNG file: every standard colour type and bit depth, Adam7
// interlacing, the five row filters.
//   grey 1 / 2, 4 / 8, 16   -> Bits1 / Bits4 / Bits8 with a grey palette
//   palette 1 / 2, 4 / 8    -> Bits1 / Bits4 / Bits8 with the PLTE palette
//   grey + alpha            -> Bits8 grey (alpha dropped)
//   RGB                     -> Bits24
//   RGB + alpha             -> Bits32, alpha in the fourth byte
// 16-bit samples keep their high byte.  A gAMA chunk corrects samples (palette
// entries for palette and grey pictures) from the file's gamma to a display
// gamma of 2.2: out = 255 * (in / 255) ^ (1 / (g * 2.2)) with g = gAMA / 100000,
// rounded half to even (16-bit samples are corrected before they are reduced).
// A tRNS key of an 8- or 16-bit grey or RGB picture sets the
// transparency mark.  Every CRC is checked; unknown critical chunks, damaged
// or missing image data and pictures over kMaxBitmapBytes are refused with
// ImageError and the PNG reader's texts.
// Image data that ends before the last row is refused rather than giving a
// partial picture; data that cannot hold the declared size even at deflate's
// best ratio is refused before the picture is allocated.  Once every row is
// decoded, a missing IEND or zlib checksum loses nothing and is accepted.
Bitmap ReadPng(std::span<const uint8_t> data);

}  // namespace dravonel
