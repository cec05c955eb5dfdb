#pragma once
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Encodes a bitmap as a WebP file with libwebp: lossy at `quality` (clamped to
// 0..100) or lossless.  With `alpha` and a 32-bit bitmap the fourth byte is
// kept as the alpha channel; otherwise the picture is opaque.  The same bitmap
// and options give the same bytes.  Bitmaps of any layout are accepted.
// Throws ImageError for an empty bitmap, a side longer than WebP allows
// (16383 pixels) or an encoder failure: never an empty result.
std::vector<uint8_t> EncodeWebp(const Bitmap& bitmap, int quality, bool lossless, bool alpha = false);

}  // namespace dravonel
