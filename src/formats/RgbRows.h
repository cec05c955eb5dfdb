#pragma once
// Bitmap rows in red, green, blue byte order, the order PNG and TIFF store.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Writes row y as 3 * width bytes of red, green, blue.  24- and 32-bit rows
// are reordered directly; other layouts go through RowToBgr24.
inline void RowToRgb24(const Bitmap& bitmap, int y, uint8_t* out) {
  const size_t w = static_cast<size_t>(bitmap.width());
  const uint8_t* src = bitmap.row(y);
  switch (bitmap.layout()) {
    case PixelLayout::Bits24:
      for (size_t x = 0; x < w; ++x) {
        out[3 * x] = src[3 * x + 2];
        out[3 * x + 1] = src[3 * x + 1];
        out[3 * x + 2] = src[3 * x];
      }
      break;
    case PixelLayout::Bits32:
      for (size_t x = 0; x < w; ++x) {
        out[3 * x] = src[4 * x + 2];
        out[3 * x + 1] = src[4 * x + 1];
        out[3 * x + 2] = src[4 * x];
      }
      break;
    default:
      RowToBgr24(bitmap, y, out);
      for (size_t x = 0; x < w; ++x) std::swap(out[3 * x], out[3 * x + 2]);
      break;
  }
}

// Writes row y of a 32-bit bitmap as 4 * width bytes of red, green, blue and
// the fourth byte (alpha).
inline void RowToRgba32(const Bitmap& bitmap, int y, uint8_t* out) {
  const size_t w = static_cast<size_t>(bitmap.width());
  const uint8_t* src = bitmap.row(y);
  for (size_t x = 0; x < w; ++x) {
    out[4 * x] = src[4 * x + 2];
    out[4 * x + 1] = src[4 * x + 1];
    out[4 * x + 2] = src[4 * x];
    out[4 * x + 3] = src[4 * x + 3];
  }
}

// The whole picture as packed rows without padding: RGBA with `alpha` (a
// 32-bit bitmap), RGB otherwise.
inline std::vector<uint8_t> PackedRgbRows(const Bitmap& bitmap, bool alpha) {
  const size_t rowBytes = static_cast<size_t>(bitmap.width()) * (alpha ? 4 : 3);
  std::vector<uint8_t> out(rowBytes * static_cast<size_t>(bitmap.height()));
  for (int y = 0; y < bitmap.height(); ++y) {
    uint8_t* dst = out.data() + static_cast<size_t>(y) * rowBytes;
    if (alpha) RowToRgba32(bitmap, y, dst);
    else RowToRgb24(bitmap, y, dst);
  }
  return out;
}

}  // namespace dravonel
