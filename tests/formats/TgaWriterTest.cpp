#include "formats/TgaWriter.h"

#include <gtest/gtest.h>

#include "formats/WriterTestSupport.h"
#include "platform/ImageError.h"

namespace dravonel::writer_test {
namespace {

using Bytes = std::vector<uint8_t>;

// One-row 24-bit picture whose pixel i is colour number values[i]; colour v
// is stored as the bytes v, v, v.
Bitmap Row24(const std::vector<uint8_t>& values) {
  Bitmap bmp(static_cast<int>(values.size()), 1, PixelLayout::Bits24);
  for (size_t x = 0; x < values.size(); ++x) bmp.setPixel(static_cast<int>(x), 0, Rgb{values[x], values[x], values[x]});
  return bmp;
}

// Packet headers of a one-row 24-bit file, with the pixels dropped.
Bytes PacketHeaders(const Bytes& tga) {
  Bytes headers;
  size_t at = 18;
  while (at < tga.size()) {
    const uint8_t h = tga[at];
    headers.push_back(h);
    at += 1 + 3 * (h & 0x80 ? 1 : (h + 1));
  }
  EXPECT_EQ(at, tga.size());
  return headers;
}

TEST(TgaWriter, SmallWhitePicture) {
  Bitmap bmp(2, 2, PixelLayout::Bits24);
  bmp.fill({255, 255, 255});
  EXPECT_EQ(EncodeTga(bmp), (Bytes{0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x18, 0x00, 0x00, 0x00, 0x00, 0x02,
                                   0x00, 0x02, 0x00, 0x18, 0x20, 0x81, 0xFF, 0xFF, 0xFF, 0x81, 0xFF, 0xFF, 0xFF}));
}

TEST(TgaWriter, PacketsOfOneRow) {
  const uint8_t A = 10, B = 20, C = 30;
  {
    SCOPED_TRACE("A A A B C C");
    const Bytes tga = EncodeTga(Row24({A, A, A, B, C, C}));
    EXPECT_EQ(Bytes(tga.begin() + 18, tga.end()), (Bytes{130, A, A, A, 0, B, B, B, 129, C, C, C}));
  }
  {
    SCOPED_TRACE("A B C");
    const Bytes tga = EncodeTga(Row24({A, B, C}));
    EXPECT_EQ(Bytes(tga.begin() + 18, tga.end()), (Bytes{1, A, A, A, B, B, B, 0, C, C, C}));
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> row;
    Bytes headers;
  } cases[] = {
      {"300 equal pixels", std::vector<uint8_t>(300, 9), {0xFF, 0xFF, 0xAB}},
      {"200 pixels, no equal neighbours", {}, {127, 70, 0}},
      {"single pixel", {5}, {0}},
      {"two equal", {5, 5}, {129}},
      {"raw packet stops before a pair", {1, 2, 3, 3, 3, 4}, {1, 130, 0}},
      {"a run directly after 128 raw pixels", {}, {127, 129}},
  };
  for (int x = 0; x < 200; ++x) cases[1].row.push_back(static_cast<uint8_t>(x));
  for (int x = 0; x < 128; ++x) cases[5].row.push_back(static_cast<uint8_t>(x));
  cases[5].row.insert(cases[5].row.end(), {200, 200});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PacketHeaders(EncodeTga(Row24(c.row))), c.headers);
  }
  // Packets stop at the end of each row.
  Bitmap two(3, 2, PixelLayout::Bits24);
  two.fill({7, 7, 7});
  EXPECT_EQ(PacketHeaders(EncodeTga(two)), (Bytes{130, 130}));
}

TEST(TgaWriter, PalettePicturesAreColourMapped) {
  struct Case {
    PixelLayout layout;
    int width;
  } cases[] = {{PixelLayout::Bits8, 5}, {PixelLayout::Bits4, 5}, {PixelLayout::Bits1, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout));
    Bitmap bmp(c.width, 2, c.layout);
    bmp.setPalette({{1, 2, 3}, {40, 50, 60}});  // fewer entries than the map holds
    for (int x = 0; x < c.width; ++x) bmp.setIndex(x, 1, x % 2);
    const Bytes tga = EncodeTga(bmp);
    EXPECT_EQ(tga[1], 1);
    EXPECT_EQ(tga[2], 9);
    EXPECT_EQ(Le16(tga, 5), 256u);
    EXPECT_EQ(tga[7], 24);
    EXPECT_EQ(tga[16], 8);
    EXPECT_EQ(tga[17], 0x20);
    Bytes map(768, 0);
    map[0] = 3, map[1] = 2, map[2] = 1, map[3] = 60, map[4] = 50, map[5] = 40;
    EXPECT_EQ(Bytes(tga.begin() + 18, tga.begin() + 18 + 768), map);
    // Top row: all index 0 in one run; then alternating indices, one byte each.
    Bytes rows{static_cast<uint8_t>(127 + c.width), 0, static_cast<uint8_t>(c.width - 2)};
    for (int x = 0; x < c.width - 1; ++x) rows.push_back(static_cast<uint8_t>(x % 2));
    rows.insert(rows.end(), {0, static_cast<uint8_t>((c.width - 1) % 2)});
    EXPECT_EQ(Bytes(tga.begin() + 18 + 768, tga.end()), rows);
  }
}

TEST(TgaWriter, SixteenBitPicturesAreWrittenFiveFiveFive) {
  Bitmap bmp(1, 1, PixelLayout::Bits16);
  const uint16_t r = 0x1B, g = 0x2D, b = 0x07;  // 5, 6, 5 bits
  const uint16_t v565 = static_cast<uint16_t>(r << 11 | g << 5 | b);
  bmp.row(0)[0] = static_cast<uint8_t>(v565);
  bmp.row(0)[1] = static_cast<uint8_t>(v565 >> 8);
  const uint16_t v555 = static_cast<uint16_t>(r << 10 | (g >> 1) << 5 | b);
  const Bytes tga = EncodeTga(bmp);
  EXPECT_EQ(tga[2], 10);
  EXPECT_EQ(tga[16], 16);
  EXPECT_EQ(Bytes(tga.begin() + 18, tga.end()), (Bytes{0, static_cast<uint8_t>(v555), static_cast<uint8_t>(v555 >> 8)}));

  Bitmap bmp15(1, 1, PixelLayout::Bits15);
  bmp15.row(0)[0] = 0x34;
  bmp15.row(0)[1] = 0x7A;
  const Bytes tga15 = EncodeTga(bmp15);
  EXPECT_EQ(Bytes(tga15.begin() + 18, tga15.end()), (Bytes{0, 0x34, 0x7A}));
}

TEST(TgaWriter, EmptyPictureGivesNoBytesAndOversizeIsRefused) {
  EXPECT_TRUE(EncodeTga(Bitmap(0, 3, PixelLayout::Bits24)).empty());
  EXPECT_TRUE(EncodeTga(Bitmap(3, 0, PixelLayout::Bits8)).empty());
  EXPECT_THROW(EncodeTga(Bitmap(65536, 1, PixelLayout::Bits1)), ImageError);
}

TEST(TgaWriter, ReferenceDecodersReadEveryLayout) {
  DRAVONEL_REQUIRE_COMMAND("convert");
  DRAVONEL_REQUIRE_PILLOW();
  TempDir tmp;
  for (const PixelLayout layout : kAllLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    // Wider than 128 pixels so that long packets are read too.
    const Bitmap bmp = SamplePicture(300, 23, layout, 19);
    const fs::path file = tmp / "out.tga";
    WriteFileBytes(file, EncodeTga(bmp));
    Bitmap expected = ConvertedCopy(bmp, PixelLayout::Bits24);
    // 5-bit components may be widened by scaling rather than by bit copying.
    const int tolerance = layout == PixelLayout::Bits15 || layout == PixelLayout::Bits16 ? 1 : 0;
    if (layout == PixelLayout::Bits16) {
      // Green loses its lowest bit.
      expected = ConvertedCopy(ConvertedCopy(bmp, PixelLayout::Bits15), PixelLayout::Bits24);
    }
    EXPECT_TRUE(SamePixels(expected, DecodeWithImageMagick(file), tolerance));
    EXPECT_TRUE(SamePixels(expected, DecodeWithPillow(file), tolerance));
  }
}

}  // namespace
}  // namespace dravonel::writer_test
