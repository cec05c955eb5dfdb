/*
 * Checks the BMP encoder both by reading its output back and by looking at the raw bytes. Pattern
 * draws one small picture per pixel layout and EncodeBmp turns it into a byte vector. From there
 * ReadBmp, and Pillow where it is installed, must give back the same pixels, while U16 and U32
 * pick header fields out of the bytes at fixed offsets. The last test converts a picture to 8 bits
 * first, so its colour table comes from the conversion.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/BmpCodec.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

// Little-endian read. Each byte is widened before the shift, since a byte of 0x80 or more shifted
// by 24 as an int would reach the sign bit. Indexing is unchecked: at + 3 must lie inside the
// vector.
uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t{v[at]} | (uint32_t{v[at + 1]} << 8) | (uint32_t{v[at + 2]} << 16) | (uint32_t{v[at + 3]} << 24);
}
uint16_t U16(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] | (v[at + 1] << 8)); }

// A picture with distinct colours in every channel; palette layouts get a
// short palette of their own so that padding the colour table shows.
Bitmap Pattern(PixelLayout layout) {
  // At 13 pixels a row ends inside a byte at 1 and 4 bits, so partial bytes and row padding get
  // exercised.
  Bitmap b(13, 7, layout);
  if (IsPaletteLayout(layout)) {
    const int count = MaxPaletteSize(layout) == 2 ? 2 : 5;
    std::vector<Rgb> palette;
    for (int k = 0; k < count; ++k)
      palette.push_back(Rgb{static_cast<uint8_t>(40 * k + 10), static_cast<uint8_t>(200 - 30 * k),
                            static_cast<uint8_t>(k * k * 9)});
    b.setPalette(palette);
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) b.setIndex(x, y, (x + 2 * y) % count);
  } else {
    // The largest products are 12 * 19 = 228 and 6 * 37 = 222, and blue falls no lower than 255 -
    // 72 = 183, so no channel wraps.
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x)
        b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 37), static_cast<uint8_t>(255 - x * y)});
  }
  return b;
}

TEST(BmpWriter, EveryLayoutRoundTripsThroughOurReaderAndPillow) {
  for (PixelLayout layout : {PixelLayout::Bits1, PixelLayout::Bits4, PixelLayout::Bits8, PixelLayout::Bits15,
                             PixelLayout::Bits16, PixelLayout::Bits24, PixelLayout::Bits32}) {
    // Adding the enum value keeps layouts apart in the failure output even when they share a
    // depth.
    SCOPED_TRACE(BitsPerPixel(layout) * 100 + static_cast<int>(layout));
    const Bitmap original = Pattern(layout);
    const std::vector<uint8_t> file = EncodeBmp(original);
    const Bitmap back = ReadBmp(file);
    ASSERT_EQ(back.layout(), layout);
    ASSERT_EQ(back.width(), original.width());
    ASSERT_EQ(back.height(), original.height());
    // Compares whole strides, so padding bytes must survive as well as pixels.
    for (int y = 0; y < back.height(); ++y) EXPECT_EQ(std::memcmp(back.row(y), original.row(y), original.stride()), 0) << y;
    EXPECT_TRUE(test::SamePixels(original, back));

    if (!test::PillowPython().empty()) {
      test::TempDir tmp;
      test::WriteFileBytes(tmp / "out.bmp", file);
      // Readers may widen 5-bit channels to 8 bits differently, hence the tolerance of 4 for these
      // layouts.
      const bool fiveBit = layout == PixelLayout::Bits15 || layout == PixelLayout::Bits16;
      EXPECT_TRUE(test::SamePixels(original, test::DecodeWithPillow(tmp / "out.bmp"), fiveBit ? 4 : 0));
    }
  }
}

TEST(BmpWriter, HeaderFieldsForEachDepth) {
  struct Case {
    PixelLayout layout;
    uint16_t bpp;
    uint32_t compression, tableEntries;
  };
  // Bits15 and Bits16 both say 16 bits per pixel; only compression 0 against 3 tells them apart.
  const Case cases[] = {
      {PixelLayout::Bits1, 1, 0, 2},    {PixelLayout::Bits4, 4, 0, 16},  {PixelLayout::Bits8, 8, 0, 256},
      {PixelLayout::Bits15, 16, 0, 0},  {PixelLayout::Bits16, 16, 3, 0}, {PixelLayout::Bits24, 24, 0, 0},
      {PixelLayout::Bits32, 32, 0, 0},
  };
  for (const Case& c : cases) {
    const Bitmap b = Pattern(c.layout);
    const std::vector<uint8_t> f = EncodeBmp(b);
    SCOPED_TRACE(c.bpp);
    // Fatal on purpose: the reads below use fixed offsets and would run off a shorter vector.
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    // Bytes between the 54 header bytes and the pixels: three 4-byte channel masks, or 4 bytes per
    // table entry. For 4 bits that is 64, so pixels start at 118.
    const uint32_t extra = c.compression == 3 ? 12 : 4 * c.tableEntries;
    EXPECT_EQ(U32(f, 2), f.size());
    EXPECT_EQ(U32(f, 10), 54 + extra);
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(U32(f, 22)), b.height());  // positive: bottom-up
    EXPECT_EQ(U16(f, 26), 1);
    EXPECT_EQ(U16(f, 28), c.bpp);
    EXPECT_EQ(U32(f, 30), c.compression);
    EXPECT_EQ(U32(f, 34), b.stride() * b.height());
    EXPECT_EQ(U32(f, 38), 3780u);
    EXPECT_EQ(U32(f, 46), c.tableEntries);
    EXPECT_EQ(f.size(), 54 + extra + b.stride() * b.height());
    if (c.compression == 3) {
      // The masks split a pixel into 5, 6 and 5 bits, red on top.
      EXPECT_EQ(U32(f, 54), 0xF800u);
      EXPECT_EQ(U32(f, 58), 0x07E0u);
      EXPECT_EQ(U32(f, 62), 0x001Fu);
    }
    // The palette is padded with black to the full table.
    for (uint32_t k = b.palette().size(); k < c.tableEntries; ++k) EXPECT_EQ(U32(f, 54 + 4 * k), 0u) << k;
    // The bottom row comes first.
    EXPECT_EQ(std::memcmp(f.data() + 54 + extra, b.row(b.height() - 1), b.stride()), 0);
  }
}

TEST(BmpWriter, EightBitConversionOfAPhotoWritesTheHalftoneTable) {
  Bitmap photo = Pattern(PixelLayout::Bits24);
  ConvertLayout(photo, PixelLayout::Bits8);
  const std::vector<uint8_t> f = EncodeBmp(photo);
  EXPECT_EQ(U32(f, 46), 256u);
  // Entries are stored blue first, so entry 1 has its blue at 58 and its red at 60.
  for (size_t k = 0; k < 256; ++k) {
    const Rgb c = HalftonePalette256()[k];
    EXPECT_EQ(f[54 + 4 * k], c.b);
    EXPECT_EQ(f[54 + 4 * k + 1], c.g);
    EXPECT_EQ(f[54 + 4 * k + 2], c.r);
  }
  // Compared with the converted picture, not the 24-bit one, whose colours the conversion may have
  // changed.
  EXPECT_TRUE(test::SamePixels(photo, ReadBmp(f)));
}

}  // namespace
}  // namespace dravonel
