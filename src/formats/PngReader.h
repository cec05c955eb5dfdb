#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/RowSource.h"
#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes a PNG file: every standard colour type and bit depth, Adam7
// interlacing, the five row filters.
//   grey 1 / 2, 4 / 8, 16   -> Bits1 / Bits4 / Bits8 with a grey palette
//   palette 1 / 2, 4 / 8    -> Bits1 / Bits4 / Bits8 with the PLTE palette
//   grey + alpha            -> Bits8 grey when every alpha is 255, else
//                              Bits32 with the alpha in the fourth byte
//   RGB                     -> Bits24
//   RGB + alpha             -> Bits32, alpha in the fourth byte
// A palette with partly transparent entries (tRNS) gives Bits32 with each
// entry's alpha when a pixel uses one.  Every Bits32 picture has alpha
// (Bitmap::hasAlpha), however its alpha values are: a fully transparent
// picture stays fully transparent.
// 16-bit samples keep their high byte.  A gAMA chunk corrects samples (palette
// entries for palette and grey pictures) from the file's gamma to a display
// gamma of 2.2: out = 255 * (in / 255) ^ (1 / (g * 2.2)) with g = gAMA / 100000,
// rounded half to even (16-bit samples are corrected before they are reduced).
// tRNS sets the transparency mark: a grey or RGB key (matched at the file's
// own depth, before any reduction or gamma), or the fully transparent entries
// of a palette without partly transparent entries (made one colour).  The
// mark's colour picks out exactly the transparent pixels: other pixels or
// palette entries that would come out in it are moved one level off.
// Every CRC is checked; unknown critical chunks, damaged or missing image data
// and pictures past `limits` (counted in the pipeline's working layout) are
// refused with ImageError, the PNG reader's texts and the reason's kind.
// Image data that ends before the last row is refused rather than giving a
// partial picture; data that cannot hold the declared size even at deflate's
// best ratio is refused before the picture is allocated.  Once every row is
// decoded, a missing IEND or zlib checksum loses nothing and is accepted, with
// a warning in `warning` when it is given: the file has lost its end.
Bitmap ReadPng(std::span<const uint8_t> data, const DecodeLimits& limits = {}, std::string* warning = nullptr);

// ReadPng's picture a band of rows at a time: the same rows, errors and
// warning (`data` and `warning` must outlive the source).  Only for a picture
// whose rows are final as they are decoded: null for an interlaced file, and
// for grey with alpha or a palette with partly transparent entries, whose
// layout ReadPng chooses from every pixel.  Throws ReadPng's ImageError for
// what is wrong before the image data.
std::unique_ptr<RowSource> OpenPngRows(std::span<const uint8_t> data, const DecodeLimits& limits = {},
                                       std::string* warning = nullptr);

}  // namespace dravonel
