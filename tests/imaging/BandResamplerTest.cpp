// The resampler fed in bands against the resampler given the whole picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "imaging/FrameFit.h"
#include "imaging/Kernels.h"
#include "imaging/Orientation.h"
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
              int bandRows, int* kept = nullptr, SourceMirror mirror = {}) {
  BandResampler resampler(source.width(), source.height(), source.layout(), width, height, kernel, options, bandRows,
                          mirror);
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

// Rows given as stored in a photo mirrored or turned half-way (orientation 2
// to 4) against the picture turned upright and resampled whole.
TEST(BandResampler, MirroredRowsGiveTheUprightPicturesBytes) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{57, 203, 19, 31}, {33, 150, 50, 230}, {300, 500, 150, 90}};
  uint32_t seed = 70;
  for (const Case& c : cases) {
    for (PixelLayout layout : {PixelLayout::Bits24, PixelLayout::Bits32}) {
      const Bitmap stored = RandomPicture(c.sw, c.sh, layout, ++seed);
      for (int orientation = 2; orientation <= 4; ++orientation) {
        const SourceMirror mirror{orientation != 4, orientation != 2};
        Bitmap upright = stored;
        ApplyOrientation(upright, orientation);
        for (const Kernel& kernel : FilterTable()) {
          for (ResampleCode code : {ResampleCode::Scalar, ResampleCode::Best}) {
            const ResampleOptions options{.threads = 2, .code = code, .keepAlpha = true};
            const Bitmap expected = Whole(upright, c.dw, c.dh, kernel, options);
            EXPECT_TRUE(test::SameBitmap(expected, Banded(stored, c.dw, c.dh, kernel, options, 16, nullptr, mirror)))
                << kernel.name << " " << c.sw << "x" << c.sh << " orientation " << orientation << " layout "
                << static_cast<int>(layout) << " code " << static_cast<int>(code);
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

// The stored picture of a turned photo fed to the turned resampler against
// the whole path: turned upright, the window cut out, resampled whole.
TEST(TurnedBandResampler, GivesTheUprightPicturesBytesForEveryQuarterTurn) {
  struct Case {
    int sw, sh;  // stored
    Rect window;  // in the upright picture (sh x sw); 0 wide: all of it
    int dw, dh;
  };
  const Case cases[] = {{203, 57, {}, 19, 31},          {300, 40, {}, 40, 299},   {150, 33, {}, 50, 230},
                        {97, 20, {}, 2, 7},             {300, 500, {}, 90, 150},  {300, 500, {60, 20, 300, 250}, 31, 23},
                        {9, 64, {3, 2, 1, 7}, 1, 3},    {640, 480, {}, 225, 300}};
  const ResampleCode codes[] = {ResampleCode::Scalar, ResampleCode::Avx2, ResampleCode::Avx512};
  const Kernel mitchell = *KernelFor(ResampleFilter::Mitchell);
  uint32_t seed = 40;
  for (const Case& c : cases) {
    Bitmap stored = RandomPicture(c.sw, c.sh, PixelLayout::Bits24, ++seed);
    if (c.sw == 9) ConvertLayout(stored, PixelLayout::Bits8);  // a palette picture's rows are read as colour
    const Rect window = c.window.width > 0 ? c.window : Rect{0, 0, c.sh, c.sw};
    for (int orientation = 5; orientation <= 8; ++orientation) {
      Bitmap upright = stored;
      ApplyOrientation(upright, orientation);
      Bitmap cut = CropTo(upright, window);
      for (const Kernel& kernel : FilterTable()) {
        // Every filter once; the codes, threads and bands with one of them.
        const bool all = kernel.name == mitchell.name;
        const Bitmap expected = Whole(cut, c.dw, c.dh, kernel, {});
        for (ResampleCode code : codes) {
          for (int threads : {1, 2}) {
            for (int band : {0, 1, 16, 23}) {
              if (!all && (code != ResampleCode::Best || threads != 1 || band != 0)) continue;
              TurnedBandResampler resampler(c.sw, c.sh, orientation, window, c.dw, c.dh, kernel,
                                            {.threads = threads, .code = code}, band);
              while (resampler.rowsTaken() < c.sh) {
                const int rows = std::min(resampler.bandRows(), c.sh - resampler.rowsTaken());
                resampler.Push(CropTo(stored, Rect{0, resampler.rowsTaken(), c.sw, rows}));
              }
              EXPECT_TRUE(test::SameBitmap(expected, resampler.Finish()))
                  << kernel.name << " " << c.sw << "x" << c.sh << " turned " << orientation << " -> " << c.dw
                  << "x" << c.dh << " code " << static_cast<int>(code) << " threads " << threads << " band " << band;
            }
          }
        }
      }
    }
  }
  // Memory by the kernel: 3000 stored rows become 100 columns, kept a few dozen at a time.
  TurnedBandResampler resampler(40, 3000, 6, Rect{0, 0, 3000, 40}, 100, 13, mitchell, {}, 16);
  EXPECT_LE(resampler.rowsKept(), 2 * 60 + 3 * 16);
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

  EXPECT_THROW(TurnedBandResampler(10, 40, 3, Rect{0, 0, 40, 10}, 5, 5, kernel, {}), std::invalid_argument);
  EXPECT_THROW(TurnedBandResampler(10, 40, 6, Rect{1, 0, 40, 10}, 5, 5, kernel, {}), std::invalid_argument);
  TurnedBandResampler turned(10, 40, 6, Rect{0, 0, 40, 10}, 5, 5, kernel, {}, 16);
  EXPECT_THROW(turned.Push(shortBand), std::invalid_argument);
  EXPECT_THROW(turned.Finish(), std::logic_error);
}

}  // namespace
}  // namespace dravonel
