#include "formats/PcxWriter.h"

#include <gtest/gtest.h>

#include "formats/WriterTestSupport.h"
#include "platform/ImageError.h"

namespace dravonel::writer_test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ImageData(const Bytes& pcx) {
  EXPECT_GE(pcx.size(), 128u + 769u);
  EXPECT_EQ(pcx[pcx.size() - 769], 0x0C);
  return Bytes(pcx.begin() + 128, pcx.end() - 769);
}

Bitmap Row24(const std::vector<Rgb>& pixels) {
  Bitmap bmp(static_cast<int>(pixels.size()), 1, PixelLayout::Bits24);
  for (size_t x = 0; x < pixels.size(); ++x) bmp.setPixel(static_cast<int>(x), 0, pixels[x]);
  return bmp;
}

TEST(PcxWriter, HeaderOfATrueColourPicture) {
  const Bytes pcx = EncodePcx(SamplePicture(640, 480, PixelLayout::Bits24));
  EXPECT_EQ(Bytes(pcx.begin(), pcx.begin() + 4), (Bytes{0x0A, 5, 1, 8}));
  EXPECT_EQ(Le16(pcx, 4), 0u);
  EXPECT_EQ(Le16(pcx, 6), 0u);
  EXPECT_EQ(Le16(pcx, 8), 639u);
  EXPECT_EQ(Le16(pcx, 10), 479u);
  EXPECT_EQ(Le16(pcx, 12), 640u);
  EXPECT_EQ(Le16(pcx, 14), 480u);
  EXPECT_EQ(pcx[64], 0);
  EXPECT_EQ(pcx[65], 3);
  EXPECT_EQ(Le16(pcx, 66), 640u);
  EXPECT_EQ(Le16(pcx, 68), 1u);
  // Both palettes are black without a bitmap palette; the filler is zero.
  EXPECT_EQ(Bytes(pcx.begin() + 16, pcx.begin() + 64), Bytes(48, 0));
  EXPECT_EQ(Bytes(pcx.begin() + 70, pcx.begin() + 128), Bytes(58, 0));
  EXPECT_EQ(Bytes(pcx.end() - 768, pcx.end()), Bytes(768, 0));
  EXPECT_EQ(Le16(EncodePcx(SamplePicture(3, 2, PixelLayout::Bits24)), 66), 3u) << "bytes per line are not rounded up";
}

TEST(PcxWriter, RunLengthCodingOfPlanes) {
  const Rgb grey7{7, 7, 7}, a{0x50, 0xC8, 0x10}, b{0x51, 0xC9, 0x11};
  struct Case {
    const char* name;
    Bitmap bmp;
    Bytes data;
  } cases[] = {
      {"5 pixels of one colour", Row24(std::vector<Rgb>(5, Rgb{200, 200, 200})),
       {0xC5, 0xC8, 0xC5, 0xC8, 0xC5, 0xC8}},
      {"100 equal bytes: runs of 63 and 37", Row24(std::vector<Rgb>(100, grey7)),
       {0xFF, 7, 0xE5, 7, 0xFF, 7, 0xE5, 7, 0xFF, 7, 0xE5, 7}},
      {"single bytes below and from 0xC0", Row24({b, a, b}),
       {0x51, 0x50, 0x51, 0xC1, 0xC9, 0xC1, 0xC8, 0xC1, 0xC9, 0x11, 0x10, 0x11}},
      // The red plane ends and the green plane begins with 9: two runs, not one.
      {"runs stop at the plane's end", Row24({{1, 9, 4}, {9, 9, 4}, {9, 2, 4}}),
       {0x01, 0xC2, 0x09, 0xC2, 0x09, 0x02, 0xC3, 0x04}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageData(EncodePcx(c.bmp)), c.data);
  }
  // Two rows of one colour: each line is coded on its own.
  Bitmap two(2, 2, PixelLayout::Bits24);
  two.fill(grey7);
  EXPECT_EQ(ImageData(EncodePcx(two)), (Bytes{0xC2, 7, 0xC2, 7, 0xC2, 7, 0xC2, 7, 0xC2, 7, 0xC2, 7}));
}

TEST(PcxWriter, PalettePicturesGoThroughASixBitPalette) {
  Bitmap bmp(3, 1, PixelLayout::Bits8);
  std::vector<Rgb> pal(5, Rgb{});
  pal[1] = Rgb{255, 128, 1};
  pal[4] = Rgb{63, 64, 250};
  bmp.setPalette(pal);
  bmp.setIndex(0, 0, 1);
  bmp.setIndex(1, 0, 4);
  bmp.setIndex(2, 0, 200);  // beyond the palette: black
  const Bytes pcx = EncodePcx(bmp);
  EXPECT_EQ(ImageData(pcx), (Bytes{0xC1, 0xFC, 60, 0, 128, 64, 0, 0, 0xC1, 0xF8, 0}));
  const Bytes entry1{255, 129, 0}, entry4{60, 64, 250};
  EXPECT_EQ(Bytes(pcx.begin() + 16 + 3, pcx.begin() + 16 + 6), entry1);
  EXPECT_EQ(Bytes(pcx.begin() + 16 + 12, pcx.begin() + 16 + 15), entry4);
  const size_t trailer = pcx.size() - 768;
  EXPECT_EQ(Bytes(pcx.begin() + trailer + 3, pcx.begin() + trailer + 6), entry1);
  EXPECT_EQ(Bytes(pcx.begin() + trailer + 12, pcx.begin() + trailer + 15), entry4);
  EXPECT_EQ(Bytes(pcx.begin() + trailer + 15, pcx.end()), Bytes(768 - 15, 0));

  Bitmap mono(4, 1, PixelLayout::Bits1);  // black, white
  mono.setIndex(1, 0, 1);
  mono.setIndex(2, 0, 1);
  EXPECT_EQ(ImageData(EncodePcx(mono)), (Bytes{0, 0xC2, 0xFC, 0, 0, 0xC2, 0xFC, 0, 0, 0xC2, 0xFC, 0}));
}

TEST(PcxWriter, RefusesPicturesTheHeaderCannotDescribe) {
  EXPECT_THROW(EncodePcx(Bitmap(0, 3, PixelLayout::Bits24)), ImageError);
  EXPECT_THROW(EncodePcx(Bitmap(3, 0, PixelLayout::Bits8)), ImageError);
  EXPECT_THROW(EncodePcx(Bitmap(65536, 1, PixelLayout::Bits1)), ImageError);
  EXPECT_NO_THROW(EncodePcx(Bitmap(65535, 1, PixelLayout::Bits1)));
}

TEST(PcxWriter, ReferenceDecodersReadEveryLayout) {
  DRAVONEL_REQUIRE_COMMAND("convert");
  DRAVONEL_REQUIRE_PILLOW();
  TempDir tmp;
  for (const PixelLayout layout : kAllLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    const Bitmap bmp = SamplePicture(37, 23, layout, 17);
    const fs::path file = tmp / "out.pcx";
    WriteFileBytes(file, EncodePcx(bmp));
    Bitmap expected = ConvertedCopy(bmp, PixelLayout::Bits24);
    if (IsPaletteLayout(layout)) {
      // Palette colours lose their two low bits.
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width() * 3; ++x) expected.row(y)[x] &= 0xFC;
    }
    EXPECT_TRUE(SamePixels(expected, DecodeWithImageMagick(file)));
    EXPECT_TRUE(SamePixels(expected, DecodeWithPillow(file)));
  }
}

}  // namespace
}  // namespace dravonel::writer_test
