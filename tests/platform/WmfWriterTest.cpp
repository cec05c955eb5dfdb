#include <gtest/gtest.h>

#include "platform/ImageError.h"
#include "platform/WmfWriter.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t{v[at]} | (uint32_t{v[at + 1]} << 8) | (uint32_t{v[at + 2]} << 16) | (uint32_t{v[at + 3]} << 24);
}
uint16_t U16(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] | (v[at + 1] << 8)); }

// Blocks of 16 x 16 pixels, each its own colour.
Bitmap Blocks(int columns, int rows) {
  Bitmap b(16 * columns, 16 * rows, PixelLayout::Bits24);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const int bx = x / 16, by = y / 16;
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(60 * bx + 20), static_cast<uint8_t>(90 * by + 10),
                           static_cast<uint8_t>(bx * by % 2 ? 230 : 40)});
    }
  return b;
}

TEST(WmfWriter, PlaceableHeaderOfA640By480Picture) {
  const std::vector<uint8_t> f = EncodeWmf(Bitmap(640, 480, PixelLayout::Bits24));
  ASSERT_GE(f.size(), 22u);
  EXPECT_EQ(U32(f, 0), 0x9AC6CDD7u);
  EXPECT_EQ(U16(f, 4), 0);
  EXPECT_EQ(U16(f, 6), 0);
  EXPECT_EQ(U16(f, 8), 0);
  EXPECT_EQ(U16(f, 10), 640);
  EXPECT_EQ(U16(f, 12), 480);
  EXPECT_EQ(U16(f, 14), 96);
  EXPECT_EQ(U32(f, 16), 0u);
  uint16_t x = 0;
  for (size_t k = 0; k < 20; k += 2) x ^= U16(f, k);
  EXPECT_EQ(U16(f, 20), x);
  EXPECT_EQ(U16(f, 20), 0xCDD7 ^ 0x9AC6 ^ 640 ^ 480 ^ 96);
}

TEST(WmfWriter, FrameRoundsHalvesToEvenAndTheBoxGivesThePixelsBack) {
  EXPECT_EQ(MetafileFrameSize(640), 16933);  // 16933.33
  EXPECT_EQ(MetafileFrameSize(12), 318);     // 317.5 -> even
  EXPECT_EQ(MetafileFrameSize(36), 952);     // 952.5 -> even
  EXPECT_EQ(MetafileFrameSize(1), 26);       // 26.46
  EXPECT_EQ(PlaceableBoxSize(16933), 640);
  for (int px = 0; px <= 32767; ++px) ASSERT_EQ(PlaceableBoxSize(MetafileFrameSize(px)), px) << px;
}

// Walks the records as a metafile reader does and checks the drawing they make.
TEST(WmfWriter, RecordsDrawThePictureAsOneStretchedDib) {
  const Bitmap picture = Blocks(3, 2);
  const std::vector<uint8_t> f = EncodeWmf(picture);
  const size_t base = 22;
  ASSERT_GE(f.size(), base + 18);
  EXPECT_EQ(U16(f, base), 1);          // in memory
  EXPECT_EQ(U16(f, base + 2), 9);      // header words
  EXPECT_EQ(U16(f, base + 4), 0x300);  // version
  EXPECT_EQ(U32(f, base + 6) * 2, f.size() - base);
  EXPECT_EQ(U16(f, base + 10), 0);  // no objects

  std::vector<uint16_t> functions;
  uint32_t largest = 0;
  size_t at = base + 18;
  while (at < f.size()) {
    ASSERT_LE(at + 6, f.size());
    const uint32_t words = U32(f, at);
    ASSERT_GE(words, 3u);
    ASSERT_LE(at + 2 * size_t{words}, f.size());
    const uint16_t function = U16(f, at + 4);
    functions.push_back(function);
    largest = std::max(largest, words);
    const size_t p = at + 6;
    switch (function) {
      case 0x0103: EXPECT_EQ(U16(f, p), 8); break;  // MM_ANISOTROPIC
      case 0x020B:
        EXPECT_EQ(U16(f, p), 0);
        EXPECT_EQ(U16(f, p + 2), 0);
        break;
      case 0x020C:  // extent: y, then x
        EXPECT_EQ(U16(f, p), 32);
        EXPECT_EQ(U16(f, p + 2), 48);
        break;
      case 0x0F43: {
        EXPECT_EQ(U32(f, p), 0x00CC0020u);  // SRCCOPY
        EXPECT_EQ(U16(f, p + 4), 0);        // RGB colours
        const uint16_t expected[8] = {32, 48, 0, 0, 32, 48, 0, 0};  // source h, w, y, x; destination h, w, y, x
        for (int k = 0; k < 8; ++k) EXPECT_EQ(U16(f, p + 6 + 2 * k), expected[k]) << k;
        const size_t dib = p + 22;
        EXPECT_EQ(U32(f, dib), 40u);
        EXPECT_EQ(U32(f, dib + 4), 48u);
        EXPECT_EQ(U32(f, dib + 8), 32u);
        EXPECT_EQ(U16(f, dib + 14), 24);
        EXPECT_EQ(U32(f, dib + 16), 0u);
        const size_t stride = 48 * 3;
        EXPECT_EQ(dib + 40 + stride * 32, at + 2 * size_t{words});
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 48; ++x) {
            const size_t px = dib + 40 + (31 - y) * stride + 3 * x;
            ASSERT_EQ((Rgb{f[px + 2], f[px + 1], f[px]}), picture.pixel(x, y)) << x << "," << y;
          }
        break;
      }
      case 0x0000: EXPECT_EQ(words, 3u); break;
      default: ADD_FAILURE() << "unexpected record " << function;
    }
    at += 2 * size_t{words};
  }
  const std::vector<uint16_t> expected{0x0103, 0x020B, 0x020C, 0x0F43, 0x0000};
  EXPECT_EQ(functions, expected);
  EXPECT_EQ(U32(f, base + 12), largest);
}

TEST(WmfWriter, LibwmfRendersThePicture) {
  DRAVONEL_REQUIRE_COMMAND("wmf2gd");
  DRAVONEL_REQUIRE_PILLOW();
  const Bitmap picture = Blocks(4, 3);
  test::TempDir tmp;
  test::WriteFileBytes(tmp / "out.wmf", EncodeWmf(picture));
  const std::string size = " --maxwidth=" + std::to_string(picture.width()) +
                           " --maxheight=" + std::to_string(picture.height()) + " --maxsize";
  ASSERT_EQ(test::RunCommand("wmf2gd" + size + " -o " + test::ShellQuote((tmp / "out.png").string()) + " " +
                             test::ShellQuote((tmp / "out.wmf").string()) + " 2>/dev/null >/dev/null"),
            0);
  const Bitmap rendered = test::DecodeWithPillow(tmp / "out.png");
  ASSERT_EQ(rendered.width(), picture.width());
  ASSERT_EQ(rendered.height(), picture.height());
  // libwmf smooths when it stretches; the middle of every block keeps its colour.
  for (int by = 0; by < 3; ++by)
    for (int bx = 0; bx < 4; ++bx) {
      const Rgb want = picture.pixel(16 * bx + 8, 16 * by + 8), got = rendered.pixel(16 * bx + 8, 16 * by + 8);
      EXPECT_NEAR(got.r, want.r, 4) << bx << "," << by;
      EXPECT_NEAR(got.g, want.g, 4) << bx << "," << by;
      EXPECT_NEAR(got.b, want.b, 4) << bx << "," << by;
    }
}

TEST(WmfWriter, PalettePicturesAreWrittenAs24BitAndHugeOnesRefused) {
  Bitmap palette = ConvertedCopy(Blocks(2, 1), PixelLayout::Bits4);
  const std::vector<uint8_t> f = EncodeWmf(palette);
  const size_t dib = 22 + 18 + 8 + 10 + 10 + 28;
  EXPECT_EQ(U16(f, dib + 14), 24);
  EXPECT_EQ((Rgb{f[dib + 40 + 2], f[dib + 40 + 1], f[dib + 40]}), palette.pixel(0, 15));
  EXPECT_THROW(EncodeWmf(Bitmap(32768, 1, PixelLayout::Bits1)), ImageError);
}

}  // namespace
}  // namespace dravonel
