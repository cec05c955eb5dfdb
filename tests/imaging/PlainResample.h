#pragma once
// A plain, unoptimised resampler written straight from the definition: the
// reference the optimised one must match bit for bit (tests and benchmark).

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/Kernels.h"
#include "platform/Bitmap.h"

namespace dravonel::test {

struct PlainContributor {
  int index;
  float weight;
};

inline std::vector<std::vector<PlainContributor>> PlainContributors(int sourceSize, int destSize,
                                                                     const Kernel& kernel) {
  float scale;
  if (sourceSize == 1) {
    scale = static_cast<float>(double(destSize) / double(sourceSize));
  } else {
    scale = static_cast<float>(double(destSize - 1) / double(sourceSize - 1));
  }
  std::vector<std::vector<PlainContributor>> lists(static_cast<size_t>(destSize));
  for (int i = 0; i < destSize; ++i) {
    const float centre = static_cast<float>(double(i) / double(scale));
    double width = kernel.support;
    float f = 1.0f;
    if (scale < 1.0f) {
      width = static_cast<float>(double(kernel.support) / double(scale));
      f = static_cast<float>(1.0 / double(scale));
    }
    const long long left = static_cast<long long>(std::floor(double(centre) - width));
    const long long right = static_cast<long long>(std::ceil(double(centre) + width));
    for (long long j = left; j <= right; ++j) {
      float weight;
      if (scale < 1.0f) {
        const float x = static_cast<float>((double(centre) - double(j)) / double(f));
        weight = static_cast<float>(double(kernel.function(x)) / double(f));
      } else {
        weight = kernel.function(static_cast<float>(double(centre) - double(j)));
      }
      if (weight == 0.0f) continue;
      long long k = j;
      if (k < 0) k = -k;
      else if (k >= sourceSize) k = 2LL * sourceSize - 1 - k;
      if (k < 0) k = 0;
      if (k > sourceSize - 1) k = sourceSize - 1;
      lists[static_cast<size_t>(i)].push_back({static_cast<int>(k), weight});
    }
  }
  return lists;
}

inline uint8_t PlainStore(float acc) {
  if (acc > 255.0f) return 255;
  if (acc < 0.0f) return 0;
  return static_cast<uint8_t>(std::nearbyint(acc));  // default rounding: half to even
}

// source must be 24-bit; returns a 24-bit destWidth x destHeight picture.
inline Bitmap PlainResample(const Bitmap& source, int destWidth, int destHeight, const Kernel& kernel) {
  const int sw = source.width();
  const int sh = source.height();
  const auto columns = PlainContributors(sw, destWidth, kernel);
  const auto rows = PlainContributors(sh, destHeight, kernel);
  Bitmap mid(destWidth, sh, PixelLayout::Bits24);
  for (int y = 0; y < sh; ++y) {
    for (int i = 0; i < destWidth; ++i) {
      float acc[3] = {0.0f, 0.0f, 0.0f};
      for (const auto& t : columns[static_cast<size_t>(i)]) {
        for (int c = 0; c < 3; ++c) acc[c] = std::fmaf(float(source.row(y)[t.index * 3 + c]), t.weight, acc[c]);
      }
      for (int c = 0; c < 3; ++c) mid.row(y)[i * 3 + c] = PlainStore(acc[c]);
    }
  }
  Bitmap dest(destWidth, destHeight, PixelLayout::Bits24);
  for (int r = 0; r < destHeight; ++r) {
    for (int i = 0; i < destWidth; ++i) {
      float acc[3] = {0.0f, 0.0f, 0.0f};
      for (const auto& t : rows[static_cast<size_t>(r)]) {
        for (int c = 0; c < 3; ++c) acc[c] = std::fmaf(float(mid.row(t.index)[i * 3 + c]), t.weight, acc[c]);
      }
      for (int c = 0; c < 3; ++c) dest.row(r)[i * 3 + c] = PlainStore(acc[c]);
    }
  }
  return dest;
}

}  // namespace dravonel::test
