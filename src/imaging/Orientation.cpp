#include "imaging/Orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace dravonel {
namespace {

// Where the upright pixel (x, y) comes from in a stored picture of w x h.
struct SourceMap {
  int orientation, w, h;
  void operator()(int x, int y, int& sx, int& sy) const {
    switch (orientation) {
      case 2: sx = w - 1 - x, sy = y; break;
      case 3: sx = w - 1 - x, sy = h - 1 - y; break;
      case 4: sx = x, sy = h - 1 - y; break;
      case 5: sx = y, sy = x; break;
      case 6: sx = y, sy = h - 1 - x; break;
      case 7: sx = w - 1 - y, sy = h - 1 - x; break;
      case 8: sx = w - 1 - y, sy = x; break;
      default: sx = x, sy = y; break;
    }
  }
};

// The orientation that undoes `orientation`: the two quarter turns undo each
// other, every mirror and the half turn undo themselves.
int Inverse(int orientation) {
  if (orientation == 6) return 8;
  if (orientation == 8) return 6;
  return orientation;
}

Bitmap EmptyLike(const Bitmap& src, int width, int height) {
  // Every pixel is written below; the constructor still zeroes the row padding.
  Bitmap out(width, height, src.layout(), Bitmap::Fill::Uninitialized);
  out.setPalette(src.palette());
  out.setHasAlpha(src.hasAlpha());
  out.setTransparent(src.transparent(), src.transparentColour());
  return out;
}

// Sub-byte layouts: a handful of small palette pictures; index access is enough.
Bitmap TurnedByIndex(const Bitmap& src, int orientation) {
  const bool swap = orientation >= 5;
  const int outW = swap ? src.height() : src.width();
  const int outH = swap ? src.width() : src.height();
  Bitmap out(outW, outH, src.layout(), Bitmap::Fill::Zero);
  out.setPalette(src.palette());
  out.setHasAlpha(src.hasAlpha());
  out.setTransparent(src.transparent(), src.transparentColour());
  const SourceMap from{orientation, src.width(), src.height()};
  for (int y = 0; y < outH; ++y) {
    for (int x = 0; x < outW; ++x) {
      int sx, sy;
      from(x, y, sx, sy);
      out.setIndex(x, y, src.index(sx, sy));
    }
  }
  return out;
}

// Orientations 5 to 8 of a whole-byte layout.  Upright row y is the stored
// column `y` (or `w - 1 - y` when mirrored), read down the stored rows (or up
// them).  The work goes in square tiles: a tile's stored rows and upright rows
// both stay in the first-level cache and its pages in the TLB, where a plain
// column walk would fetch a new cache line and often a new page per pixel.
template <size_t N>
void Transpose(const Bitmap& src, Bitmap& out, bool mirrorColumns, bool upRows) {
  // 64 x 64 pixels of up to 4 bytes: 16 KiB read and 16 KiB written per tile.
  constexpr int kTile = 64;
  const int outW = out.width();   // = stored height
  const int outH = out.height();  // = stored width
  const int srcW = src.width();
  const int srcH = src.height();
  const ptrdiff_t srcStride = static_cast<ptrdiff_t>(src.stride());
  // Stored row of upright column x: x, or srcH - 1 - x; stepping by +-1 row.
  const ptrdiff_t rowStep = upRows ? -srcStride : srcStride;
  const uint8_t* srcBase = src.data();
  for (int ty = 0; ty < outH; ty += kTile) {
    const int yEnd = std::min(outH, ty + kTile);
    for (int tx = 0; tx < outW; tx += kTile) {
      const int xEnd = std::min(outW, tx + kTile);
      const int firstRow = upRows ? srcH - 1 - tx : tx;
      for (int y = ty; y < yEnd; ++y) {
        const int sx = mirrorColumns ? srcW - 1 - y : y;
        const uint8_t* s = srcBase + static_cast<ptrdiff_t>(firstRow) * srcStride + static_cast<ptrdiff_t>(sx) * N;
        uint8_t* d = out.row(y) + static_cast<size_t>(tx) * N;
        int x = tx;
        if constexpr (N == 3) {
          // Three bytes as one 4-byte load and store: the store's extra byte
          // is overwritten by the next pixel, so the row's last pixel of the
          // tile goes alone; the load's extra byte must lie in the same row.
          if (static_cast<size_t>(sx) * 3 + 4 <= src.stride()) {
            for (; x < xEnd - 1; ++x, s += rowStep, d += 3) {
              uint32_t v;
              std::memcpy(&v, s, 4);
              std::memcpy(d, &v, 4);
            }
          }
        }
        for (; x < xEnd; ++x, s += rowStep, d += N) std::memcpy(d, s, N);
      }
    }
  }
}

void TransposeBytes(const Bitmap& src, Bitmap& out, int orientation) {
  // 5: columns and rows in stored order; 6: rows read upwards; 7: both
  // mirrored; 8: columns mirrored.
  const bool mirrorColumns = orientation == 7 || orientation == 8;
  const bool upRows = orientation == 6 || orientation == 7;
  switch (BitsPerPixel(src.layout()) / 8) {
    case 1: Transpose<1>(src, out, mirrorColumns, upRows); break;
    case 2: Transpose<2>(src, out, mirrorColumns, upRows); break;
    case 3: Transpose<3>(src, out, mirrorColumns, upRows); break;
    default: Transpose<4>(src, out, mirrorColumns, upRows); break;
  }
}

template <size_t N>
void ReverseRow(uint8_t* row, int width) {
  uint8_t* left = row;
  uint8_t* right = row + static_cast<size_t>(width - 1) * N;
  for (; left < right; left += N, right -= N) {
    uint8_t t[N];
    std::memcpy(t, left, N);
    std::memcpy(left, right, N);
    std::memcpy(right, t, N);
  }
}

void ReverseRow(uint8_t* row, int width, int bytes) {
  switch (bytes) {
    case 1: ReverseRow<1>(row, width); break;
    case 2: ReverseRow<2>(row, width); break;
    case 3: ReverseRow<3>(row, width); break;
    default: ReverseRow<4>(row, width); break;
  }
}

// Orientations 2 to 4 of a whole-byte layout, where each row stays a row:
// in place, swapping rows from both ends and reversing pixels within rows.
void MirrorInPlace(Bitmap& picture, int orientation) {
  const int w = picture.width();
  const int h = picture.height();
  const int bytes = BitsPerPixel(picture.layout()) / 8;
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(bytes);
  const bool reverse = orientation != 4;
  const bool swapRows = orientation != 2;
  if (!swapRows) {
    for (int y = 0; y < h; ++y) ReverseRow(picture.row(y), w, bytes);
  } else {
    for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(picture.row(top), picture.row(top) + rowBytes, picture.row(bottom));
      if (reverse) {
        ReverseRow(picture.row(top), w, bytes);
        ReverseRow(picture.row(bottom), w, bytes);
      }
    }
    if (reverse && h % 2 == 1) ReverseRow(picture.row(h / 2), w, bytes);
  }
  // A fresh picture's row padding is zero; keep it so whatever the caller left there.
  if (rowBytes < picture.stride()) {
    for (int y = 0; y < h; ++y) std::memset(picture.row(y) + rowBytes, 0, picture.stride() - rowBytes);
  }
}

void Orient(Bitmap& picture, int orientation) {
  if (BitsPerPixel(picture.layout()) < 8) {
    picture = TurnedByIndex(picture, orientation);
  } else if (orientation >= 5) {
    Bitmap out = EmptyLike(picture, picture.height(), picture.width());
    TransposeBytes(picture, out, orientation);
    picture = std::move(out);
  } else {
    MirrorInPlace(picture, orientation);
  }
}

}  // namespace

void ApplyOrientation(Bitmap& picture, int orientation) {
  if (orientation < 2 || orientation > 8 || picture.empty()) return;
  Orient(picture, orientation);
}

Bitmap StoredForOrientation(const Bitmap& upright, int orientation) {
  if (orientation < 2 || orientation > 8 || upright.empty()) return upright;
  if (orientation >= 5 && BitsPerPixel(upright.layout()) >= 8) {
    // Straight from the const picture, without a copy to turn in place.
    Bitmap out = EmptyLike(upright, upright.height(), upright.width());
    TransposeBytes(upright, out, Inverse(orientation));
    return out;
  }
  Bitmap picture = upright;
  Orient(picture, Inverse(orientation));
  return picture;
}

}  // namespace dravonel
