#include "imaging/Resample.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/PlainResample.h"
#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

Kernel KernelOf(ResampleFilter filter) { return *KernelFor(filter); }

Bitmap RandomBitmap(int width, int height, uint32_t seed) {
  Bitmap b(width, height, PixelLayout::Bits24);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) b.row(y)[x] = static_cast<uint8_t>(rng());
  }
  return b;
}

// One row of single-channel grey values.
Bitmap GreyRow(const std::vector<int>& values) {
  Bitmap b(static_cast<int>(values.size()), 1, PixelLayout::Bits24);
  for (size_t x = 0; x < values.size(); ++x) {
    const auto v = static_cast<uint8_t>(values[x]);
    b.setPixel(static_cast<int>(x), 0, {v, v, v});
  }
  return b;
}

std::vector<int> Reds(const Bitmap& b, int y = 0) {
  std::vector<int> out;
  for (int x = 0; x < b.width(); ++x) out.push_back(b.pixel(x, y).r);
  return out;
}

Bitmap Resampled(Bitmap source, int width, int height, ResampleFilter filter, ResampleOptions options = {}) {
  Bitmap dest(width, height, PixelLayout::Bits24);
  ResampleImage(source, dest, KernelOf(filter), options);
  return dest;
}

TEST(Resample, SameSizeBoxIsIdentity) {
  const Bitmap source = RandomBitmap(7, 5, 1);
  EXPECT_TRUE(test::SamePixels(source, Resampled(source, 7, 5, ResampleFilter::Box)));
}

TEST(Resample, SameSizeMitchellSoftens) {
  // 8/9 stays at the pixel, 1/18 goes to each neighbour; a 1-pixel-high
  // source keeps its values vertically (1/18 + 8/9 + 1/18 after reflection).
  const Bitmap out = Resampled(GreyRow({0, 0, 180, 0, 0}), 5, 1, ResampleFilter::Mitchell);
  EXPECT_EQ(Reds(out), (std::vector<int>{0, 10, 160, 10, 0}));
}

TEST(Resample, TwoToThreePixels) {
  // Centres map to 0, 0.5 and 1: Triangle averages, Box takes the left pixel.
  EXPECT_EQ(Reds(Resampled(GreyRow({10, 30}), 3, 1, ResampleFilter::Triangle)), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(Reds(Resampled(GreyRow({10, 30}), 3, 1, ResampleFilter::Box)), (std::vector<int>{10, 10, 30}));
  // Along the other axis too.
  Bitmap column(1, 2, PixelLayout::Bits24);
  column.setPixel(0, 0, {10, 10, 10});
  column.setPixel(0, 1, {30, 30, 30});
  const Bitmap tall = Resampled(column, 1, 3, ResampleFilter::Triangle);
  EXPECT_EQ(tall.pixel(0, 1).g, 20);
}

TEST(Resample, SumsRoundHalfToEven) {
  // Triangle's middle pixel is 0.5 * a + 0.5 * b exactly.
  Bitmap source(2, 1, PixelLayout::Bits24);
  source.setPixel(0, 0, {0, 0, 0});
  source.setPixel(1, 0, {5, 7, 1});  // sums 2.5, 3.5, 0.5
  const Bitmap out = Resampled(source, 3, 1, ResampleFilter::Triangle);
  EXPECT_EQ(out.pixel(1, 0), (Rgb{2, 4, 0}));
}

TEST(Resample, WeightsAreNotNormalised) {
  // 6 -> 3 columns with Triangle: the middle column's weights are
  // 0.16, 0.32, 0.32, 0.16 and sum to 0.96, so white becomes 245.
  Bitmap source(6, 1, PixelLayout::Bits24);
  source.fill({255, 255, 255});
  EXPECT_EQ(Reds(Resampled(source, 3, 1, ResampleFilter::Triangle))[1], 245);
}

TEST(Resample, OnePixelSourceWidened) {
  Bitmap one(1, 1, PixelLayout::Bits24);
  one.setPixel(0, 0, {200, 100, 50});
  for (ResampleFilter filter : {ResampleFilter::Box, ResampleFilter::Triangle, ResampleFilter::Bell}) {
    const Bitmap wide = Resampled(one, 4, 1, filter);
    const Bitmap tall = Resampled(one, 1, 4, filter);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(wide.pixel(i, 0), (Rgb{200, 100, 50})) << static_cast<int>(filter) << " column " << i;
      EXPECT_EQ(tall.pixel(0, i), (Rgb{200, 100, 50})) << static_cast<int>(filter) << " row " << i;
    }
  }
  EXPECT_EQ(Resampled(one, 1, 1, ResampleFilter::Box).pixel(0, 0), (Rgb{200, 100, 50}));
}

TEST(Resample, Failures) {
  struct Case {
    int sw, sh, dw, dh;
    const char* message;  // nullptr: any ImageError text
  };
  const Case cases[] = {
      {0, 5, 4, 4, "Source bitmap too small"},
      {5, 0, 4, 4, "Source bitmap too small"},
      {10, 4, 1, 4, nullptr},
      {4, 10, 4, 1, nullptr},
      {4, 4, 0, 3, nullptr},
      {4, 4, 3, 0, nullptr},
  };
  for (const auto& c : cases) {
    Bitmap source(c.sw, c.sh, PixelLayout::Bits8);
    Bitmap dest(c.dw, c.dh, PixelLayout::Bits8);
    if (!dest.empty()) dest.setIndex(0, 0, 7);
    try {
      ResampleImage(source, dest, KernelOf(ResampleFilter::Mitchell));
      ADD_FAILURE() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " did not fail";
    } catch (const ImageError& e) {
      if (c.message) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    // Nothing was changed.
    EXPECT_EQ(source.layout(), PixelLayout::Bits8);
    EXPECT_EQ(dest.layout(), PixelLayout::Bits8);
    if (!dest.empty()) {
      EXPECT_EQ(dest.index(0, 0), 7);
    }
  }
}

TEST(Resample, OvershootIsClampedNotWrapped) {
  std::vector<int> edge(12, 0);
  for (int x = 6; x < 12; ++x) edge[static_cast<size_t>(x)] = 255;
  for (ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Mitchell}) {
    for (int width : {31, 9}) {
      const std::vector<int> out = Reds(Resampled(GreyRow(edge), width, 1, filter));
      if (width == 31) {
        EXPECT_EQ(out.front(), 0);
        EXPECT_EQ(out.back(), 255);
      }
      for (int x = 0; x < width; ++x) {
        // Left of the edge stays dark and right of it light: a wrapped
        // negative or overflowing sum would flip to the other end.
        if (x * 11.0 / (width - 1) < 4.5) {
          EXPECT_LT(out[static_cast<size_t>(x)], 40) << x;
        }
        if (x * 11.0 / (width - 1) > 6.5) {
          EXPECT_GT(out[static_cast<size_t>(x)], 215) << x;
        }
      }
    }
  }
}

TEST(Resample, LayoutsBecome24Bit) {
  Bitmap source(6, 4, PixelLayout::Bits8);
  source.fill({255, 0, 0});
  Bitmap dest(6, 4, PixelLayout::Bits4);
  dest.setTransparent(true, {1, 2, 3});
  ResampleImage(source, dest, KernelOf(ResampleFilter::Box));
  EXPECT_EQ(source.layout(), PixelLayout::Bits24);
  EXPECT_EQ(dest.layout(), PixelLayout::Bits24);
  EXPECT_EQ(dest.width(), 6);
  EXPECT_EQ(dest.height(), 4);
  EXPECT_TRUE(dest.transparent());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dest.pixel(x, y), (Rgb{255, 0, 0}));
  }
}

// The optimised resampler against the plain one, bit for bit, on every
// instruction set this processor has.
constexpr ResampleCode kCodes[] = {ResampleCode::Scalar, ResampleCode::Avx2, ResampleCode::Avx512};

TEST(Resample, MatchesPlainImplementationExactly) {
  struct Size {
    int sw, sh, dw, dh;
  };
  const Size sizes[] = {
      {37, 23, 11, 7},    // shrinking by odd factors
      {13, 9, 40, 31},    // enlarging
      {101, 67, 37, 29},
      {64, 48, 173, 131},
      {19, 17, 19, 17},   // same size
      {2, 2, 9, 9},
      {9, 33, 30, 10},
      {50, 40, 2, 3},     {200, 9, 3, 2},  // strong reductions: windows far past both edges
      {180001, 2, 4, 3},  // too wide for the vector row buffers: scalar rows, vector columns
  };
  uint32_t seed = 10;
  for (const auto& s : sizes) {
    const Bitmap source = RandomBitmap(s.sw, s.sh, ++seed);
    for (const Kernel& kernel : FilterTable()) {
      const Bitmap expected = test::PlainResample(source, s.dw, s.dh, kernel);
      for (ResampleCode code : kCodes) {
        Bitmap copy = source;
        Bitmap dest(s.dw, s.dh, PixelLayout::Bits24);
        ResampleImage(copy, dest, kernel, {.threads = 1, .code = code});
        EXPECT_TRUE(test::SamePixels(expected, dest)) << kernel.name << " " << s.sw << "x" << s.sh << " -> " << s.dw
                                                      << "x" << s.dh << " code " << static_cast<int>(code);
      }
    }
  }
}

// Every small side against every small target side: windows reaching past
// both edges, reflected twice and brought back inside.
TEST(Resample, SmallSidesMatchPlainImplementation) {
  uint32_t seed = 30;
  for (int sw : {1, 2, 3, 4}) {
    for (int dw = 1; dw <= 7; ++dw) {
      if (dw == 1 && sw > 1) continue;  // no scale to shrink with
      const int sh = 5 - sw;
      const int dh = 9 - dw;
      const Bitmap source = RandomBitmap(sw, sh, ++seed);
      for (const Kernel& kernel : FilterTable()) {
        const Bitmap expected = test::PlainResample(source, dw, dh, kernel);
        for (ResampleCode code : kCodes) {
          Bitmap copy = source;
          Bitmap dest(dw, dh, PixelLayout::Bits24);
          ResampleImage(copy, dest, kernel, {.threads = 1, .code = code});
          EXPECT_TRUE(test::SamePixels(expected, dest))
              << kernel.name << " " << sw << "x" << sh << " -> " << dw << "x" << dh << " code " << static_cast<int>(code);
        }
      }
    }
  }
}

TEST(Resample, ThreadsAndPathsGiveTheSamePicture) {
  for (ResampleCode code : kCodes) {
    if (ResampleCodeFor(code) != code) GTEST_LOG_(INFO) << "code " << static_cast<int>(code) << " not on this processor";
  }
  struct Size {
    int sw, sh, dw, dh;
  };
  const Size sizes[] = {{403, 301, 300, 211}, {150, 101, 421, 333}};
  uint32_t seed = 50;
  for (const auto& s : sizes) {
    const Bitmap source = RandomBitmap(s.sw, s.sh, ++seed);
    for (ResampleFilter filter : {ResampleFilter::Mitchell, ResampleFilter::Lanczos3, ResampleFilter::Box}) {
      const Bitmap expected = test::PlainResample(source, s.dw, s.dh, KernelOf(filter));
      for (int threads : {1, 2, 3}) {
        for (ResampleCode code : kCodes) {
          const Bitmap actual = Resampled(source, s.dw, s.dh, filter, {.threads = threads, .code = code});
          EXPECT_TRUE(test::SamePixels(expected, actual))
              << static_cast<int>(filter) << " threads " << threads << " code " << static_cast<int>(code);
        }
      }
    }
  }
}

}  // namespace
}  // namespace dravonel
