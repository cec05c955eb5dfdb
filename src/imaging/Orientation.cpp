#include "imaging/Orientation.h"

#include <algorithm>
#include <cstring>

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

Bitmap Turned(const Bitmap& src, int orientation) {
  const bool swap = orientation >= 5;
  const int outW = swap ? src.height() : src.width();
  const int outH = swap ? src.width() : src.height();
  Bitmap out(outW, outH, src.layout(), Bitmap::Fill::Zero);
  out.setPalette(src.palette());
  out.setHasAlpha(src.hasAlpha());
  out.setTransparent(src.transparent(), src.transparentColour());
  const SourceMap from{orientation, src.width(), src.height()};
  const int bits = BitsPerPixel(src.layout());

  if (bits < 8) {
    // Sub-byte layouts: a handful of small palette pictures; index access is enough.
    for (int y = 0; y < outH; ++y) {
      for (int x = 0; x < outW; ++x) {
        int sx, sy;
        from(x, y, sx, sy);
        out.setIndex(x, y, src.index(sx, sy));
      }
    }
    return out;
  }

  // Whole-byte layouts: copy pixels in square tiles, so that the quarter turns
  // of a large photo walk the source rows in cache-sized pieces.
  const size_t bytes = static_cast<size_t>(bits / 8);
  constexpr int kTile = 64;
  for (int ty = 0; ty < outH; ty += kTile) {
    const int yEnd = std::min(outH, ty + kTile);
    for (int tx = 0; tx < outW; tx += kTile) {
      const int xEnd = std::min(outW, tx + kTile);
      for (int y = ty; y < yEnd; ++y) {
        uint8_t* dst = out.row(y);
        for (int x = tx; x < xEnd; ++x) {
          int sx, sy;
          from(x, y, sx, sy);
          std::memcpy(dst + static_cast<size_t>(x) * bytes, src.row(sy) + static_cast<size_t>(sx) * bytes, bytes);
        }
      }
    }
  }
  return out;
}

}  // namespace

void ApplyOrientation(Bitmap& picture, int orientation) {
  if (orientation < 2 || orientation > 8 || picture.empty()) return;
  picture = Turned(picture, orientation);
}

Bitmap StoredForOrientation(const Bitmap& upright, int orientation) {
  if (orientation < 2 || orientation > 8 || upright.empty()) return upright;
  return Turned(upright, Inverse(orientation));
}

}  // namespace dravonel
