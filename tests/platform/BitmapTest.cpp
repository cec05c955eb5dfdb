#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravonel {
namespace {

TEST(Bitmap, StrideIsRowBitsRoundedUpToFourBytes) {
  struct Case {
    int width;
    PixelLayout layout;
    size_t stride;
  } cases[] = {{1, PixelLayout::Bits1, 4},  {33, PixelLayout::Bits1, 8},  {9, PixelLayout::Bits4, 8},
               {5, PixelLayout::Bits8, 8},  {3, PixelLayout::Bits15, 8}, {3, PixelLayout::Bits24, 12},
               {5, PixelLayout::Bits24, 16}, {3, PixelLayout::Bits32, 12}, {0, PixelLayout::Bits24, 0}};
  for (const auto& c : cases) EXPECT_EQ(Bitmap::StrideFor(c.width, c.layout), c.stride) << c.width;
}

TEST(Bitmap, RefusesSizesBeyondTheLimitWithoutAllocating) {
  EXPECT_THROW(Bitmap(100000, 100000, PixelLayout::Bits24), BitmapTooLarge);
  EXPECT_THROW(Bitmap(-1, 5, PixelLayout::Bits8), BitmapTooLarge);
  EXPECT_TRUE(Bitmap(0, 7, PixelLayout::Bits24).empty());
}

TEST(Bitmap, CopyCarriesPaletteAndTransparencyMark) {
  Bitmap a(2, 2, PixelLayout::Bits8);
  a.setPalette({{1, 2, 3}, {4, 5, 6}});
  a.setIndex(1, 1, 1);
  a.setTransparent(true, {255, 0, 255});
  Bitmap b = a;
  EXPECT_EQ(b.pixel(1, 1), (Rgb{4, 5, 6}));
  EXPECT_TRUE(b.transparent());
  EXPECT_EQ(b.transparentColour(), (Rgb{255, 0, 255}));
}

TEST(Bitmap, AlphaIsAFactOfThirtyTwoBitPicturesThatCopiesCarry) {
  Bitmap a(2, 1, PixelLayout::Bits32);
  EXPECT_FALSE(a.hasAlpha());  // a new picture's fourth byte is filler
  a.setHasAlpha(true);
  const Bitmap copy = a;
  EXPECT_TRUE(copy.hasAlpha());
  Bitmap moved = Bitmap(a);
  EXPECT_TRUE(moved.hasAlpha());
  EXPECT_TRUE(ConvertedCopy(a, PixelLayout::Bits32).hasAlpha());
  moved.setSize(3, 3);
  EXPECT_TRUE(moved.hasAlpha());

  // Away from 32 bits and back, the fourth byte is filler again.
  Bitmap b = a;
  ConvertLayout(b, PixelLayout::Bits24);
  EXPECT_FALSE(b.hasAlpha());
  ConvertLayout(b, PixelLayout::Bits32);
  EXPECT_FALSE(b.hasAlpha());
  // Other layouts have no fourth byte to be alpha.
  Bitmap c(2, 1, PixelLayout::Bits24);
  c.setHasAlpha(true);
  EXPECT_FALSE(c.hasAlpha());
}

TEST(Bitmap, FourthByteVariesOnlyWhenItIsNeitherAllZeroNorAllOpaque) {
  const struct {
    std::vector<uint8_t> fourth;
    bool varies;
  } cases[] = {{{0, 0, 0}, false}, {{255, 255, 255}, false}, {{0, 255, 0}, true},
               {{255, 128, 255}, true}, {{7, 7, 7}, true}, {{0, 0, 1}, true}};
  for (const auto& c : cases) {
    Bitmap b(static_cast<int>(c.fourth.size()), 1, PixelLayout::Bits32);
    for (size_t x = 0; x < c.fourth.size(); ++x) b.row(0)[4 * x + 3] = c.fourth[x];
    EXPECT_EQ(FourthByteVaries(b), c.varies) << int(c.fourth[0]) << " " << int(c.fourth[1]) << " " << int(c.fourth[2]);
  }
  EXPECT_FALSE(FourthByteVaries(Bitmap(3, 1, PixelLayout::Bits24)));
}

TEST(Bitmap, HalftonePaletteLayout) {
  const auto& p = HalftonePalette256();
  EXPECT_EQ(p[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(p[19], (Rgb{255, 255, 255}));
  EXPECT_EQ(p[20 + 36 * 5 + 6 * 2 + 1], (Rgb{255, 102, 51}));
  EXPECT_EQ(p[236], (Rgb{12, 12, 12}));
  EXPECT_EQ(p[255], (Rgb{240, 240, 240}));
}

TEST(Bitmap, DirectLayoutsRoundTripThroughTheirBits) {
  Bitmap b(1, 1, PixelLayout::Bits15);
  b.setPixel(0, 0, {255, 128, 8});
  EXPECT_EQ(b.pixel(0, 0), (Rgb{255, 132, 8}));
  EXPECT_EQ(b.row(0)[1], 0x7E);  // 0 11111 10000 00001
  Bitmap c(1, 1, PixelLayout::Bits16);
  c.setPixel(0, 0, {255, 4, 0});
  EXPECT_EQ(c.pixel(0, 0), (Rgb{255, 4, 0}));
}

TEST(Bitmap, ConversionToPaletteTakesNearestEntryLowerIndexOnTie) {
  Bitmap b(4, 1, PixelLayout::Bits24);
  b.setPixel(0, 0, {200, 10, 10});   // nearest of the 16: (255,0,0) index 9
  b.setPixel(1, 0, {64, 64, 64});    // tie between black (0) and (128,128,128)? 64^2*3 both: black wins
  b.setPixel(2, 0, {250, 250, 250}); // white
  b.setPixel(3, 0, {190, 190, 190}); // silver
  ConvertLayout(b, PixelLayout::Bits4);
  EXPECT_EQ(b.layout(), PixelLayout::Bits4);
  EXPECT_EQ(b.index(0, 0), 9);
  EXPECT_EQ(b.index(1, 0), 0);
  EXPECT_EQ(b.index(2, 0), 15);
  EXPECT_EQ(b.index(3, 0), 8);
  ConvertLayout(b, PixelLayout::Bits1);
  EXPECT_EQ(b.index(0, 0), 0);
  EXPECT_EQ(b.index(2, 0), 1);
}

TEST(Bitmap, StretchCopyTakesOneSourcePixelPerTargetPixelAndClips) {
  Bitmap src(3, 1, PixelLayout::Bits24);
  src.setPixel(0, 0, {10, 0, 0});
  src.setPixel(1, 0, {20, 0, 0});
  src.setPixel(2, 0, {30, 0, 0});
  Bitmap dst(5, 1, PixelLayout::Bits24);
  StretchCopy(src, dst, Rect{-2, 0, 7, 1});  // target columns -2..4; source = t*3/7
  // t = 2..6 are visible: 6/7=0, 9/7=1, 12/7=1, 15/7=2, 18/7=2
  const uint8_t expect[] = {10, 20, 20, 30, 30};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.pixel(x, 0).r, expect[x]) << x;
}

TEST(Bitmap, KeyedDrawSkipsTheKeyColourOnly) {
  Bitmap logo(2, 1, PixelLayout::Bits24);
  logo.setPixel(0, 0, {255, 255, 255});
  logo.setPixel(1, 0, {1, 2, 3});
  Bitmap dst(3, 1, PixelLayout::Bits24);
  dst.fill({9, 9, 9});
  DrawKeyed(logo, dst, 1, 0, {255, 255, 255});
  EXPECT_EQ(dst.pixel(1, 0), (Rgb{9, 9, 9}));
  EXPECT_EQ(dst.pixel(2, 0), (Rgb{1, 2, 3}));
  DrawKeyed(logo, dst, 2, 0, {0, 0, 0});  // clipped at the right edge
  EXPECT_EQ(dst.pixel(2, 0), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace dravonel
