#include "imaging/FrameFit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace dravonel {
namespace {

void RequirePositive(int a, int b, int c, int d) {
  if (a <= 0 || b <= 0 || c <= 0 || d <= 0) throw std::invalid_argument("Frame sizes must be positive");
}

// num / den rounded half up, at least `low`, saturated at INT_MAX.  Every
// product of two ints fits 64 bits unsigned twice over.
int RoundedRatio(uint64_t num, uint64_t den, int low) {
  const uint64_t q = (2 * num + den) / (2 * den);
  if (q > static_cast<uint64_t>(INT_MAX)) return INT_MAX;
  return std::max(low, static_cast<int>(q));
}

// Whether srcW:srcH is at least as wide as frameW:frameH.
bool WiderThan(int srcW, int srcH, int frameW, int frameH) {
  return static_cast<uint64_t>(srcW) * static_cast<uint64_t>(frameH) >=
         static_cast<uint64_t>(srcH) * static_cast<uint64_t>(frameW);
}

// ---- Detail energy ---------------------------------------------------------

// The long side of the copy the energy is measured on: fine enough to place a
// window within a fraction of a percent, small enough to cost nothing next to
// the resampling.
constexpr int kGridSide = 256;
// Luma levels of edge and contrast that JPEG noise and smooth shading reach;
// below them a cell counts as flat.
constexpr double kNoiseFloor = 2.0;
constexpr double kSaturationWeight = 1.0;
constexpr double kSkinWeight = 1.0;
// Most positions tried along one side; beyond that they are spread evenly
// (still several per cell of the grid).
constexpr int kMaxPositions = 1024;

struct EnergyGrid {
  int cols = 0, rows = 0;
  std::vector<double> cells;  // row-major
};

// A common RGB rule for skin under daylight: reddish, not grey, not dark.
bool SkinLike(double r, double g, double b) {
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return r > 95 && g > 40 && b > 20 && hi - lo > 15 && std::abs(r - g) > 15 && r > g && r > b;
}

EnergyGrid DetailEnergy(const Bitmap& picture) {
  const int w = picture.width(), h = picture.height();
  const int longSide = std::max(w, h);
  EnergyGrid grid;
  grid.cols = w;
  grid.rows = h;
  if (longSide > kGridSide) {
    grid.cols = RoundedRatio(static_cast<uint64_t>(w) * kGridSide, static_cast<uint64_t>(longSide), 1);
    grid.rows = RoundedRatio(static_cast<uint64_t>(h) * kGridSide, static_cast<uint64_t>(longSide), 1);
  }
  const size_t cellCount = static_cast<size_t>(grid.cols) * static_cast<size_t>(grid.rows);

  // Sums over each cell's pixels: luma, its square (for the contrast within
  // the cell, which keeps texture finer than a cell), and the colour.
  struct Sums {
    int64_t luma = 0, luma2 = 0, r = 0, g = 0, b = 0, n = 0;
  };
  std::vector<Sums> sums(cellCount);
  std::vector<int> colOf(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) colOf[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * grid.cols / w);
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    RowToBgr24(picture, y, bgr.data());
    Sums* cellRow = sums.data() + static_cast<size_t>(int64_t{y} * grid.rows / h) * static_cast<size_t>(grid.cols);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = bgr.data() + 3 * static_cast<size_t>(x);
      const int luma = (29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8;
      Sums& s = cellRow[colOf[static_cast<size_t>(x)]];
      s.luma += luma;
      s.luma2 += luma * luma;
      s.b += p[0];
      s.g += p[1];
      s.r += p[2];
      ++s.n;
    }
  }

  std::vector<double> mean(cellCount);
  for (size_t i = 0; i < cellCount; ++i) mean[i] = sums[i].n ? static_cast<double>(sums[i].luma) / sums[i].n : 0.0;
  const auto meanAt = [&](int cx, int cy) {
    cx = std::clamp(cx, 0, grid.cols - 1);
    cy = std::clamp(cy, 0, grid.rows - 1);
    return mean[static_cast<size_t>(cy) * static_cast<size_t>(grid.cols) + static_cast<size_t>(cx)];
  };

  grid.cells.assign(cellCount, 0.0);
  for (int cy = 0; cy < grid.rows; ++cy) {
    for (int cx = 0; cx < grid.cols; ++cx) {
      const size_t i = static_cast<size_t>(cy) * static_cast<size_t>(grid.cols) + static_cast<size_t>(cx);
      const Sums& s = sums[i];
      if (s.n == 0) continue;
      const double gradient = std::abs(meanAt(cx + 1, cy) - meanAt(cx - 1, cy)) / 2 +
                              std::abs(meanAt(cx, cy + 1) - meanAt(cx, cy - 1)) / 2;
      const double variance = static_cast<double>(s.luma2) / s.n - mean[i] * mean[i];
      const double detail = gradient + std::sqrt(std::max(0.0, variance)) - kNoiseFloor;
      if (detail <= 0) continue;
      const double r = static_cast<double>(s.r) / s.n, g = static_cast<double>(s.g) / s.n,
                   b = static_cast<double>(s.b) / s.n;
      const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
      const double saturation = hi > 0 ? (hi - lo) / hi : 0.0;
      const double weight = 1.0 + kSaturationWeight * saturation + (SkinLike(r, g, b) ? kSkinWeight : 0.0);
      grid.cells[i] = detail * weight;
    }
  }
  return grid;
}

// The energy of the grid over [0, u) x [0, v) in cell units, the cells taken
// as evenly spread over their area: bilinear between the corners of the
// summed-area table.  Whole coordinates read the table alone, so that windows
// whose edges lie in flat parts sum to exactly the same and tie.
class EnergyIntegral {
 public:
  explicit EnergyIntegral(const EnergyGrid& grid) : cols_(grid.cols), rows_(grid.rows) {
    table_.assign(static_cast<size_t>(cols_ + 1) * static_cast<size_t>(rows_ + 1), 0.0);
    for (int y = 0; y < rows_; ++y) {
      double rowSum = 0;
      for (int x = 0; x < cols_; ++x) {
        rowSum += grid.cells[static_cast<size_t>(y) * static_cast<size_t>(cols_) + static_cast<size_t>(x)];
        at(x + 1, y + 1) = at(x + 1, y) + rowSum;
      }
    }
  }

  double operator()(double u, double v) const {
    int i, j;
    double fu, fv;
    Split(u, cols_, i, fu);
    Split(v, rows_, j, fv);
    const auto rowValue = [&](int jj) {
      const double a = at(i, jj);
      return fu > 0 ? a + fu * (at(i + 1, jj) - a) : a;
    };
    const double top = rowValue(j);
    return fv > 0 ? top + fv * (rowValue(j + 1) - top) : top;
  }

 private:
  static void Split(double t, int limit, int& whole, double& frac) {
    const double f = std::floor(t);
    whole = static_cast<int>(f);
    frac = t - f;
    if (whole >= limit) whole = limit, frac = 0;
    if (whole < 0) whole = 0, frac = 0;
  }
  size_t offset(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(cols_ + 1) + static_cast<size_t>(x);
  }
  double& at(int x, int y) { return table_[offset(x, y)]; }
  double at(int x, int y) const { return table_[offset(x, y)]; }

  int cols_, rows_;
  std::vector<double> table_;
};

// Window positions tried along one side with `slack` pixels to spare: all of
// them, or evenly spread ones and the middle.
std::vector<int> Positions(int slack) {
  std::vector<int> out;
  if (slack < kMaxPositions) {
    out.resize(static_cast<size_t>(slack) + 1);
    for (int i = 0; i <= slack; ++i) out[static_cast<size_t>(i)] = i;
    return out;
  }
  for (int k = 0; k < kMaxPositions; ++k) {
    out.push_back(static_cast<int>((int64_t{k} * slack + (kMaxPositions - 1) / 2) / (kMaxPositions - 1)));
  }
  out.push_back(slack / 2);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Rect SmartCrop(const Bitmap& picture, int windowW, int windowH) {
  const int slackX = picture.width() - windowW, slackY = picture.height() - windowH;
  const Rect centre{slackX / 2, slackY / 2, windowW, windowH};
  if (slackX == 0 && slackY == 0) return centre;

  const EnergyGrid grid = DetailEnergy(picture);
  const EnergyIntegral integral(grid);
  const double toCellX = static_cast<double>(grid.cols) / picture.width();
  const double toCellY = static_cast<double>(grid.rows) / picture.height();
  const std::vector<int> xs = Positions(slackX), ys = Positions(slackY);
  const auto energyAt = [&](int x, int y) {
    const double u0 = x * toCellX, u1 = (x + windowW) * toCellX;
    const double v0 = y * toCellY, v1 = (y + windowH) * toCellY;
    return integral(u1, v1) - integral(u0, v1) - integral(u1, v0) + integral(u0, v0);
  };

  double most = 0;
  for (int y : ys) {
    for (int x : xs) most = std::max(most, energyAt(x, y));
  }
  // Rounding in the interpolation must not decide between equal windows.
  const double good = most - most * 1e-9;
  Rect best = centre;
  int64_t bestDistance = INT64_MAX;
  for (int y : ys) {
    for (int x : xs) {
      if (energyAt(x, y) < good) continue;
      const int64_t distance = std::abs(int64_t{x} - centre.left) + std::abs(int64_t{y} - centre.top);
      if (distance < bestDistance) {
        bestDistance = distance;
        best.left = x;
        best.top = y;
      }
    }
  }
  return best;
}

}  // namespace

FrameSize FrameResampleSize(FrameMode mode, int srcW, int srcH, int frameW, int frameH) {
  RequirePositive(srcW, srcH, frameW, frameH);
  const uint64_t sw = static_cast<uint64_t>(srcW), sh = static_cast<uint64_t>(srcH);
  const uint64_t fw = static_cast<uint64_t>(frameW), fh = static_cast<uint64_t>(frameH);
  const bool wider = WiderThan(srcW, srcH, frameW, frameH);
  switch (mode) {
    case FrameMode::Stretch: return {frameW, frameH};
    case FrameMode::Fit:
    case FrameMode::Pad:
      if (wider) return {frameW, RoundedRatio(sh * fw, sw, 1)};
      return {RoundedRatio(sw * fh, sh, 1), frameH};
    case FrameMode::Fill:
      if (wider) return {RoundedRatio(sw * fh, sh, frameW), frameH};
      return {frameW, RoundedRatio(sh * fw, sw, frameH)};
  }
  return {frameW, frameH};
}

FrameSize FillSourceSize(int srcW, int srcH, int frameW, int frameH) {
  RequirePositive(srcW, srcH, frameW, frameH);
  const uint64_t sw = static_cast<uint64_t>(srcW), sh = static_cast<uint64_t>(srcH);
  const uint64_t fw = static_cast<uint64_t>(frameW), fh = static_cast<uint64_t>(frameH);
  if (WiderThan(srcW, srcH, frameW, frameH)) return {std::min(srcW, RoundedRatio(sh * fw, fh, 1)), srcH};
  return {srcW, std::min(srcH, RoundedRatio(sw * fh, fw, 1))};
}

Rect PlaceCrop(const Bitmap& picture, int windowW, int windowH, CropPlace place) {
  if (picture.empty()) throw std::invalid_argument("Cannot place a crop in an empty picture");
  if (windowW <= 0 || windowH <= 0 || windowW > picture.width() || windowH > picture.height()) {
    throw std::invalid_argument("Crop window must be non-empty and inside the picture");
  }
  if (place == CropPlace::Smart) return SmartCrop(picture, windowW, windowH);
  return CentreCrop(picture.width(), picture.height(), windowW, windowH);
}

Rect CentreCrop(int width, int height, int windowW, int windowH) {
  return Rect{(width - windowW) / 2, (height - windowH) / 2, windowW, windowH};
}

Bitmap CropTo(const Bitmap& picture, Rect window) {
  if (window.left < 0 || window.top < 0 || window.width <= 0 || window.height <= 0 ||
      int64_t{window.left} + window.width > picture.width() || int64_t{window.top} + window.height > picture.height()) {
    throw std::invalid_argument("Crop window must be non-empty and inside the picture");
  }
  Bitmap out(window.width, window.height, picture.layout(), Bitmap::Fill::Uninitialized);
  out.setPalette(picture.palette());
  out.setHasAlpha(picture.hasAlpha());
  out.setTransparent(picture.transparent(), picture.transparentColour());
  const int bits = BitsPerPixel(picture.layout());
  if (bits < 8) {
    // Sub-byte rows start mid-byte; the few such pictures go pixel by pixel.
    for (int y = 0; y < window.height; ++y) {
      std::memset(out.row(y), 0, out.stride());
      for (int x = 0; x < window.width; ++x) out.setIndex(x, y, picture.index(window.left + x, window.top + y));
    }
    return out;
  }
  const size_t bytes = static_cast<size_t>(bits / 8);
  for (int y = 0; y < window.height; ++y) {
    std::memcpy(out.row(y), picture.row(window.top + y) + static_cast<size_t>(window.left) * bytes,
                static_cast<size_t>(window.width) * bytes);
  }
  return out;
}

Bitmap PadTo(const Bitmap& picture, int frameW, int frameH, Rgb background) {
  if (frameW <= 0 || frameH <= 0) throw std::invalid_argument("Frame sizes must be positive");
  const bool palette = IsPaletteLayout(picture.layout());
  const PixelLayout layout = palette ? PixelLayout::Bits24 : picture.layout();
  Bitmap canvas(frameW, frameH, layout);
  canvas.fill(background);
  canvas.setHasAlpha(picture.hasAlpha());
  canvas.setTransparent(picture.transparent(), picture.transparentColour());
  if (canvas.hasAlpha()) {
    for (int y = 0; y < frameH; ++y) {
      uint8_t* p = canvas.row(y);
      for (int x = 0; x < frameW; ++x) p[4 * x + 3] = 255;
    }
  }
  if (picture.empty()) return canvas;

  // The overlap of the centred picture with the canvas, in canvas coordinates.
  // Halving towards zero puts the odd pixel right and below both ways: in the
  // margin of a smaller picture and in the cut of a larger one (as the centre
  // crop cuts).
  const int left = static_cast<int>((int64_t{frameW} - picture.width()) / 2);
  const int top = static_cast<int>((int64_t{frameH} - picture.height()) / 2);
  const int x0 = std::max(0, left), x1 = static_cast<int>(std::min<int64_t>(frameW, int64_t{left} + picture.width()));
  const int y0 = std::max(0, top), y1 = static_cast<int>(std::min<int64_t>(frameH, int64_t{top} + picture.height()));
  const size_t bytes = static_cast<size_t>(BitsPerPixel(layout) / 8);
  std::vector<uint8_t> converted(palette ? static_cast<size_t>(picture.width()) * 3 : 0);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* in = picture.row(y - top);
    if (palette) {
      RowToBgr24(picture, y - top, converted.data());
      in = converted.data();
    }
    std::memcpy(canvas.row(y) + static_cast<size_t>(x0) * bytes, in + static_cast<size_t>(x0 - left) * bytes,
                static_cast<size_t>(x1 - x0) * bytes);
  }
  return canvas;
}

}  // namespace dravonel
