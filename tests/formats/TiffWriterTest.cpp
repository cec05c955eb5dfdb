/*
 * Checks the bytes EncodeTiff produces, first against hand-computed layouts and then against
 * outside TIFF readers. The layout tests build a small bitmap, encode it and pass the bytes to
 * ReadDirectory, which checks what the files share and returns the tags for comparison with an
 * expected table. Strip then cuts out the picture data through the offset and size found in that
 * directory, so it needs a directory read from the same bytes. The last test writes files to a
 * temporary folder and compares the decoded pixels with the source bitmap.
 */
#include "formats/TiffWriter.h"

#include <gtest/gtest.h>

#include <map>

#include "formats/WriterTestSupport.h"

namespace dravonel::writer_test {
namespace {

struct Field {
  uint16_t type;
  // The value is either the number itself or, when the data takes more than four bytes, a file
  // offset to it. Three SHORTs take six bytes, so tag 258 of an RGB file holds offset 24 here.
  uint32_t count, value;
  friend bool operator==(const Field&, const Field&) = default;
};
std::ostream& operator<<(std::ostream& os, const Field& f) {
  return os << "{type " << f.type << ", count " << f.count << ", value " << f.value << "}";
}

struct Directory {
  uint32_t offset = 0;
  // Kept beside the map because the map sorts its keys and keeps one entry per tag. Only this list
  // shows a wrong order or a tag written twice.
  std::vector<uint16_t> tags;  // in file order
  std::map<uint16_t, Field> fields;
};

// Reads the header and the one directory, checking what every file shares.
Directory ReadDirectory(const std::vector<uint8_t>& tiff) {
  Directory d;
  EXPECT_GE(tiff.size(), 8u);
  EXPECT_EQ(Le16(tiff, 0), 0x4949u);
  EXPECT_EQ(Le16(tiff, 2), 42u);
  d.offset = Le32(tiff, 4);
  const uint32_t count = Le16(tiff, d.offset);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = d.offset + 2 + 12 * i;
    const auto tag = static_cast<uint16_t>(Le16(tiff, at));
    const auto type = static_cast<uint16_t>(Le16(tiff, at + 2));
    Field f{type, Le32(tiff, at + 4), Le32(tiff, at + 8)};
    // A single SHORT fills the first two of the four value bytes, and the other two must be zero.
    // With a larger count the field stays as read, since it is then an offset.
    if (type == 3 && f.count == 1) {
      EXPECT_EQ(Le16(tiff, at + 10), 0u) << "SHORT value not in the low-order bytes";
      f.value = Le16(tiff, at + 8);
    }
    d.tags.push_back(tag);
    d.fields[tag] = f;
  }
  // The directory is a two-byte count, 12 bytes per entry and a four-byte offset of the next one.
  // For the RGB file that is 58 + 2 + 12 * 15 = 240, plus 4 gives the 244 bytes expected there.
  const size_t end = d.offset + 2 + 12 * count;
  EXPECT_EQ(Le32(tiff, end), 0u) << "next directory";
  EXPECT_EQ(end + 4, tiff.size()) << "the directory ends the file";
  // The shared blocks: 877/10 pixels per inch and the program name.
  for (uint16_t tag : {282, 283}) {
    // A missing tag yields a zeroed Field here, so the reads fall on the file header and the
    // comparisons fail instead of the lookup throwing.
    const uint32_t at = d.fields[tag].value;
    EXPECT_EQ(Le32(tiff, at), 877u);
    EXPECT_EQ(Le32(tiff, at + 4), 10u);
  }
  const Field software = d.fields[305];
  // Comparing the value with itself leaves the offset open, as it differs by layout; type and
  // count are fixed. The count of 10 is the bare length of the name, with no terminating zero.
  EXPECT_EQ(software, (Field{2, 10, software.value}));
  EXPECT_EQ(std::string(tiff.begin() + software.value, tiff.begin() + software.value + 10), "Talvimoren");
  return d;
}

// Relies on the whole picture being one strip. A missing tag 273 or 279 makes at() throw.
std::vector<uint8_t> Strip(const std::vector<uint8_t>& tiff, const Directory& d) {
  const uint32_t at = d.fields.at(273).value, size = d.fields.at(279).value;
  return std::vector<uint8_t>(tiff.begin() + at, tiff.begin() + at + size);
}

TEST(TiffWriter, RgbFileLayout) {
  Bitmap bmp(3, 2, PixelLayout::Bits24);
  // Red changes only with the row and blue only with the column, so swapped channels, rows or
  // columns all show up in the strip.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) bmp.setPixel(x, y, Rgb{static_cast<uint8_t>(30 + 10 * y), 20, static_cast<uint8_t>(x)});
  const auto tiff = EncodeTiff(bmp);
  EXPECT_EQ(tiff.size(), 244u);
  const Directory d = ReadDirectory(tiff);
  // The 8-byte header is followed by two 8-byte resolutions at 8 and 16, 6 bytes of sample sizes
  // at 24, the 10-byte name at 30 and 18 bytes of pixels at 40, which ends at 58.
  EXPECT_EQ(d.offset, 58u);
  EXPECT_EQ(d.tags, (std::vector<uint16_t>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 284, 296, 305}));
  const std::map<uint16_t, Field> expected{
      {254, {4, 1, 0}},  {256, {3, 1, 3}},  {257, {3, 1, 2}},  {258, {3, 3, 24}}, {259, {3, 1, 1}},
      {262, {3, 1, 2}},  {273, {4, 1, 40}}, {277, {3, 1, 3}},  {278, {4, 1, 2}},  {279, {4, 1, 18}},
      {282, {5, 1, 8}},  {283, {5, 1, 16}}, {284, {3, 1, 1}},  {296, {3, 1, 2}},  {305, {2, 10, 30}}};
  EXPECT_EQ(d.fields, expected);
  EXPECT_EQ(std::vector<uint8_t>(tiff.begin() + 24, tiff.begin() + 30), (std::vector<uint8_t>{8, 0, 8, 0, 8, 0}));
  // Red, green, blue per pixel, top row first.
  EXPECT_EQ(Strip(tiff, d), (std::vector<uint8_t>{30, 20, 0, 30, 20, 1, 30, 20, 2, 40, 20, 0, 40, 20, 1, 40, 20, 2}));
}

TEST(TiffWriter, ThirtyTwoBitPictureGivesTheTwentyFourBitFile) {
  const Bitmap bmp32 = SamplePicture(17, 9, PixelLayout::Bits32);
  EXPECT_EQ(EncodeTiff(bmp32), EncodeTiff(ConvertedCopy(bmp32, PixelLayout::Bits24)));
}

TEST(TiffWriter, BilevelFileLayout) {
  Bitmap bmp(10, 3, PixelLayout::Bits1);
  // Sets a diagonal plus column 9. The leftmost pixel is the highest bit, so row 0 becomes 0x80
  // 0x40, column 9 being the second bit of the second byte.
  for (int y = 0; y < 3; ++y) bmp.setIndex(y, y, 1), bmp.setIndex(9, y, 1);
  const auto tiff = EncodeTiff(bmp);
  const Directory d = ReadDirectory(tiff);
  // Strip size: 10 pixels need 2 bytes per row, times 3 rows. The strip comes right after the
  // header here, so the blocks behind it all shift by this amount.
  const uint32_t s = 6;
  EXPECT_EQ(d.offset, 34 + s);
  EXPECT_EQ(d.tags, (std::vector<uint16_t>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296, 305}));
  const std::map<uint16_t, Field> expected{
      {254, {4, 1, 0}},     {256, {3, 1, 10}},     {257, {3, 1, 3}},  {258, {3, 1, 1}},      {259, {3, 1, 1}},
      {262, {3, 1, 1}},     {273, {4, 1, 8}},      {277, {3, 1, 1}},  {278, {4, 1, 3}},      {279, {4, 1, s}},
      {282, {5, 1, 8 + s}}, {283, {5, 1, 16 + s}}, {296, {3, 1, 2}},  {305, {2, 10, 24 + s}}};
  EXPECT_EQ(d.fields, expected);
  EXPECT_EQ(Strip(tiff, d), (std::vector<uint8_t>{0x80, 0x40, 0x40, 0x40, 0x20, 0x40}));
}

// Bits go out as stored; a palette with white first would otherwise come out inverted.
TEST(TiffWriter, BilevelWithLightColourFirstIsMarkedWhiteIsZero) {
  Bitmap bmp(4, 1, PixelLayout::Bits1);
  bmp.setPalette({{255, 255, 255}, {0, 0, 0}});
  EXPECT_EQ(ReadDirectory(EncodeTiff(bmp)).fields[262].value, 0u);
}

TEST(TiffWriter, PaletteFileLayouts) {
  struct Case {
    PixelLayout layout;
    int width;
    // Here rows is the file offset of the strip, not a row count. For 8 bits the colour map takes
    // 768 * 2 = 1536 bytes from offset 8, so the resolutions start at 1544 and the strip at 1544 +
    // 16 + 10 = 1570. The 4-bit picture of width 7 is expected to be written 4 pixels wide, in 2
    // bytes per row.
    uint32_t bits, writtenWidth, rowBytes, colorMapCount, xres, rows;
  } cases[] = {{PixelLayout::Bits8, 5, 8, 5, 5, 768, 1544, 1570}, {PixelLayout::Bits4, 7, 4, 4, 2, 48, 104, 130}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout));
    Bitmap bmp = SamplePicture(c.width, 3, c.layout, 5);
    auto pal = bmp.palette();
    pal[1] = Rgb{255, 0, 128};
    pal.resize(3);  // entries the bitmap lacks are written black
    bmp.setPalette(pal);
    const auto tiff = EncodeTiff(bmp);
    const Directory d = ReadDirectory(tiff);
    const uint32_t s = c.rowBytes * 3;
    EXPECT_EQ(d.offset, c.rows + s);
    EXPECT_EQ(d.tags, (std::vector<uint16_t>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296, 305, 320}));
    const std::map<uint16_t, Field> expected{
        {254, {4, 1, 0}},          {256, {3, 1, c.writtenWidth}}, {257, {3, 1, 3}},           {258, {3, 1, c.bits}},
        {259, {3, 1, 1}},          {262, {3, 1, 3}},              {273, {4, 1, c.rows}},      {277, {3, 1, 1}},
        {278, {4, 1, 3}},          {279, {4, 1, s}},              {282, {5, 1, c.xres}},      {283, {5, 1, c.xres + 8}},
        {296, {3, 1, 2}},          {305, {2, 10, c.xres + 16}},   {320, {3, c.colorMapCount, 8}}};
    EXPECT_EQ(d.fields, expected);
    // The colour map holds all reds, then all greens, then all blues. With 16 entries the greens
    // start at 8 + 2 * 16 = 40 and the blues at 72.
    const uint32_t n = c.colorMapCount / 3;
    for (uint32_t i = 0; i < n; ++i) {
      const Rgb e = i < pal.size() ? pal[i] : Rgb{};
      EXPECT_EQ(Le16(tiff, 8 + 2 * i), e.r * 256u) << i;
      EXPECT_EQ(Le16(tiff, 8 + 2 * (n + i)), e.g * 256u) << i;
      EXPECT_EQ(Le16(tiff, 8 + 2 * (2 * n + i)), e.b * 256u) << i;
    }
    // Pins the scale with a plain number: 255 is stored as 255 * 256 = 65280, not as 65535.
    EXPECT_EQ(Le16(tiff, 8 + 2 * 1), 65280u);
    const auto strip = Strip(tiff, d);
    for (int y = 0; y < 3; ++y)
      EXPECT_TRUE(std::equal(bmp.row(y), bmp.row(y) + c.rowBytes, strip.begin() + y * c.rowBytes)) << "row " << y;
  }
}

// Cutting a width of 70000 to 16 bits would describe another picture.
TEST(TiffWriter, SizesBeyondSixteenBitsAreWrittenAsLong) {
  Bitmap bmp(70000, 2, PixelLayout::Bits1);
  bmp.setIndex(69999, 1, 1);
  const auto tiff = EncodeTiff(bmp);
  const Directory d = ReadDirectory(tiff);
  EXPECT_EQ(d.fields.at(256), (Field{4, 1, 70000}));
  EXPECT_EQ(d.fields.at(257), (Field{3, 1, 2}));
  // 70000 pixels at one bit each are exactly 8750 bytes per row. Pixel 69999 is therefore the
  // lowest bit of the last byte of row 1, which the next check looks up behind the 8-byte header.
  EXPECT_EQ(d.fields.at(279).value, 2 * 8750u);
  EXPECT_EQ(tiff.at(8 + 8750 + 8749), 0x01);
}

TEST(TiffWriter, EmptyBitmapGivesNoBytes) {
  EXPECT_TRUE(EncodeTiff(Bitmap(0, 4, PixelLayout::Bits24)).empty());
  EXPECT_TRUE(EncodeTiff(Bitmap(4, 0, PixelLayout::Bits1)).empty());
}

TEST(TiffWriter, ReferenceReadersReadEveryLayout) {
  DRAVONEL_REQUIRE_COMMAND("tiffinfo");
  DRAVONEL_REQUIRE_COMMAND("tiffdump");
  DRAVONEL_REQUIRE_COMMAND("convert");
  DRAVONEL_REQUIRE_PILLOW();
  TempDir tmp;
  struct Case {
    PixelLayout layout;
    int width, writtenWidth;
    bool lightFirst = false;
  } cases[] = {{PixelLayout::Bits1, 37, 37},  {PixelLayout::Bits1, 37, 37, true}, {PixelLayout::Bits4, 39, 36},  {PixelLayout::Bits4, 3, 3},
               {PixelLayout::Bits8, 37, 37},  {PixelLayout::Bits15, 37, 37}, {PixelLayout::Bits16, 37, 37},
               {PixelLayout::Bits24, 37, 37}, {PixelLayout::Bits32, 37, 37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout) + ", width " + std::to_string(c.width) + (c.lightFirst ? ", white first" : ""));
    Bitmap bmp = SamplePicture(c.width, 23, c.layout, 13);
    if (c.layout == PixelLayout::Bits1) {
      bmp.setPalette({{0, 0, 0}, {255, 255, 255}});
      if (c.lightFirst) bmp.setPalette({{255, 255, 255}, {0, 0, 0}});
    }
    const fs::path file = tmp / "out.tif";
    WriteFileBytes(file, EncodeTiff(bmp));
    int status = -1;
    // With -D tiffinfo also reads the picture data, not just the tags. Its error output is merged
    // in because libtiff sends warnings there.
    const std::string info = CommandOutput("tiffinfo -D " + ShellQuote(file.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    // The program name is stored without a terminating zero byte, which libtiff
    // notes and accepts; any other warning is a fault.
    std::string warnings;
    for (size_t at = info.find("Warning"); at != std::string::npos; at = info.find("Warning", at + 1)) {
      const std::string line = info.substr(at, info.find('\n', at) - at);
      if (line.find("does not end in null byte") == std::string::npos) warnings += line + "\n";
    }
    EXPECT_EQ(warnings, "");
    EXPECT_NE(info.find("Image Width: " + std::to_string(c.writtenWidth)), std::string::npos) << info;
    EXPECT_EQ(RunCommand("tiffdump " + ShellQuote(file.string()) + " >/dev/null"), 0);
    // The reference is built from the bitmap's own colours and cut to the written width, so one
    // comparison serves palette and direct colour layouts alike.
    Bitmap expected(c.writtenWidth, bmp.height(), PixelLayout::Bits24);
    for (int y = 0; y < bmp.height(); ++y)
      for (int x = 0; x < c.writtenWidth; ++x) expected.setPixel(x, y, bmp.pixel(x, y));
    // Colour map values are the component times 256, which a reader dividing
    // by 257 takes one level lower.
    const int tolerance = c.layout == PixelLayout::Bits4 || c.layout == PixelLayout::Bits8 ? 1 : 0;
    // As an example of the tolerance, 200 is stored as 51200, and 51200 / 257 truncates to 199.
    EXPECT_TRUE(SamePixels(expected, DecodeWithImageMagick(file), tolerance));
    EXPECT_TRUE(SamePixels(expected, DecodeWithPillow(file), tolerance));
  }
}

}  // namespace
}  // namespace dravonel::writer_test
