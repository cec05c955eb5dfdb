// The resampler fed in bands against the resampler given the whole picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "imaging/FrameFit.h"
#include "imaging/Kernels.h"
#include "imaging/Resample.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

Bitmap RandomPicture(int width, int height, PixelLayout layout, uint32_t seed) {
  Bitmap b(width, height, layout);
  std::mt19937 rng(seed);
  const size_t bytes = static_cast<size_t>(width) * (layout == PixelLayout::Bits32 ? 4 : 3);
  for (int y = 0; y < height; ++y) {
    for (size_t x = 0; x < bytes; ++x) b.row(y)[x] = static_cast<uint8_t>(rng());
  }
  if (layout == PixelLayout::Bits32) b.setHasAlpha(true);
  return b;
}

Bitmap Whole(const Bitmap& source, int width, int height, const Kernel& kernel, const ResampleOptions& options) {
  Bitmap copy = source;
  Bitmap dest(width, height, PixelLayout::Bits24);
  ResampleImage(copy, dest, kernel, options);
  return dest;
}

Bitmap Banded(const Bitmap& source, int width, int height, const Kernel& kernel, const ResampleOptions& options,
              int bandRows, int* kept = nullptr) {
  BandResampler resampler(source.width(), source.height(), source.layout(), width, height, kernel, options, bandRows);
  Bitmap dest(width, height, resampler.keepsAlpha() ? PixelLayout::Bits32 : PixelLayout::Bits24);
  dest.setHasAlpha(resampler.keepsAlpha());
  while (resampler.rowsTaken() < source.height()) {
    const int rows = std::min(resampler.bandRows(), source.height() - resampler.rowsTaken());
    Bitmap band = CropTo(source, Rect{0, resampler.rowsTaken(), source.width(), rows});
    resampler.Push(band, dest);
  }
  EXPECT_EQ(resampler.rowsMade(), height);
  if (kept) *kept = resampler.rowsKept();
  return dest;
}

// Strong and mild reductions (the ring of kept rows wraps many times),
// growth, a window wider than the source, and bands that are not whole
// groups of the vector loops.
TEST(BandResampler, EveryBandSizeGivesTheWholePicturesBytes) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{57, 203, 19, 31}, {40, 300, 40, 299}, {33, 150, 50, 230}, {20, 97, 7, 2}, {64, 9, 31, 1}, {300, 500, 150, 90}};
  const ResampleCode codes[] = {ResampleCode::Scalar, ResampleCode::Avx2, ResampleCode::Avx512};
  uint32_t seed = 7;
  for (const Case& c : cases) {
    for (PixelLayout layout : {PixelLayout::Bits24, PixelLayout::Bits32}) {
      if (c.dh == 1 && c.sh > 1) continue;
      const Bitmap source = RandomPicture(c.sw, c.sh, layout, ++seed);
      for (const Kernel& kernel : FilterTable()) {
        for (ResampleCode code : codes) {
          if (layout == PixelLayout::Bits32 && code != ResampleCode::Scalar) continue;  // alpha runs scalar loops
          for (int threads : {1, 3}) {
            const ResampleOptions options{.threads = threads, .code = code, .keepAlpha = true};
            Bitmap expected = source;
            Bitmap dest(c.dw, c.dh, PixelLayout::Bits24);
            ResampleImage(expected, dest, kernel, options);
            for (int band : {1, 5, 16, 17, 64}) {
              if (threads > 1 && band < 16) continue;  // threads start per band: slow, and nothing new
              EXPECT_TRUE(test::SameBitmap(dest, Banded(source, c.dw, c.dh, kernel, options, band)))
                  << kernel.name << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " layout "
                  << static_cast<int>(layout) << " code " << static_cast<int>(code) << " threads " << threads
                  << " band " << band;
            }
          }
        }
      }
    }
  }
}

// What the memory depends on: the rows the kernel reaches across at this
// scale and a band, not the source's height.
TEST(BandResampler, KeepsRowsByTheKernelNotTheSource) {
  const Kernel mitchell = *KernelFor(ResampleFilter::Mitchell);
  const Kernel lanczos = *KernelFor(ResampleFilter::Lanczos3);
  const Bitmap source = RandomPicture(40, 3000, PixelLayout::Bits24, 3);
  int kept = 0;
  // 30 : 1 with support 2 reaches 60 rows each way.
  EXPECT_TRUE(test::SamePixels(Whole(source, 13, 100, mitchell, {}), Banded(source, 13, 100, mitchell, {}, 16, &kept)));
  EXPECT_GE(kept, 120);
  EXPECT_LE(kept, 120 + 3 * 16);
  EXPECT_TRUE(test::SamePixels(Whole(source, 13, 1000, lanczos, {}), Banded(source, 13, 1000, lanczos, {}, 32, &kept)));
  EXPECT_LE(kept, 2 * 3 * 3 + 3 * 32);
}

TEST(BandResampler, RefusesWhatTheWholeResamplerRefusesAndBandsOutOfTurn) {
  const Kernel kernel = *KernelFor(ResampleFilter::Mitchell);
  EXPECT_THROW(BandResampler(5, 5, PixelLayout::Bits24, 1, 3, kernel, {}), std::exception);
  EXPECT_THROW(BandResampler(0, 5, PixelLayout::Bits24, 2, 3, kernel, {}), std::exception);
  BandResampler resampler(10, 40, PixelLayout::Bits24, 5, 20, kernel, {}, 16);
  Bitmap dest(5, 20, PixelLayout::Bits24);
  Bitmap shortBand(10, 15, PixelLayout::Bits24);
  EXPECT_THROW(resampler.Push(shortBand, dest), std::invalid_argument);
  Bitmap band(10, 16, PixelLayout::Bits24);
  Bitmap wrongDest(5, 19, PixelLayout::Bits24);
  EXPECT_THROW(resampler.Push(band, wrongDest), std::invalid_argument);
  EXPECT_EQ(resampler.rowsTaken(), 0);
}

}  // namespace
}  // namespace dravonel
