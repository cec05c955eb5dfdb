/*
 * Checks the byte streams EncodePng returns for bitmaps of different layouts, compression levels
 * and transparency settings. Most tests pass the stream to ParseChunks, which verifies the framing
 * and hands back the chunks; Types then turns them into a string for checking their order, while
 * JoinedIdat and Inflate recover the filtered rows for checking pixels. The expected bytes come
 * from zlib itself or from the bitmap's own rows, so little depends on stored sample files. The
 * last two tests write files to a temporary directory and let outside decoders judge them.
 */
#include "formats/PngWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "formats/WriterTestSupport.h"
#include "platform/ImageError.h"

namespace dravonel::writer_test {
namespace {

// One parsed chunk. The length and CRC fields are not kept, since ParseChunks has already checked
// them against the stream.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Splits a PNG stream into its chunks, checking the signature and every CRC.
std::vector<Chunk> ParseChunks(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  EXPECT_GE(png.size(), 8u);
  EXPECT_TRUE(std::equal(kSignature, kSignature + 8, png.begin()));
  std::vector<Chunk> chunks;
  size_t at = 8;
  // Twelve bytes is the smallest chunk: length, type and CRC at four bytes each, with no data. A
  // shorter tail ends the loop and is reported by the comparison of the end position with the
  // stream size.
  while (at + 12 <= png.size()) {
    const uint32_t length = Be32(png, at);
    EXPECT_LE(at + 12 + length, png.size());
    // EXPECT_LE only records the failure and carries on, so this break is what keeps a bad length
    // from reading past the end of the stream.
    if (at + 12 + length > png.size()) break;
    Chunk c{std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8),
            std::vector<uint8_t>(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + length))};
    // The CRC covers the type and the data but not the length field, hence the start at offset 4
    // and the count of 4 + length.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + at + 4, static_cast<uInt>(4 + length)));
    EXPECT_EQ(Be32(png, at + 8 + length), crc) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
  return chunks;
}

// Joins the IDAT payloads in stream order, because the zlib stream runs across chunk borders and a
// single chunk need not be decodable by itself.
std::vector<uint8_t> JoinedIdat(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> z;
  for (const auto& c : chunks)
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  return z;
}

// The buffer has one spare byte, so a stream that is one byte too long still inflates and shows up
// as a wrong size in the caller's comparison. A longer one makes uncompress fail.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& z, size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &size, z.data(), static_cast<uLong>(z.size())), Z_OK);
  out.resize(size);
  return out;
}

// Lists the chunk types separated by spaces, folding a run of IDAT chunks into one: IHDR, IDAT,
// IDAT, IEND gives "IHDR IDAT IEND". IDAT chunks split by another type would still appear twice,
// so a broken run is noticed.
std::string Types(const std::vector<Chunk>& chunks) {
  std::string s;
  for (const auto& c : chunks) {
    if (!s.empty() && s.size() >= 4 && s.substr(s.size() - 4) == c.type && c.type == "IDAT") continue;
    s += (s.empty() ? "" : " ") + c.type;
  }
  return s;
}

TEST(PngWriter, ColourTypeDepthAndPaletteFollowTheLayout) {
  struct Case {
    PixelLayout layout;
    int depth, colourType;
    size_t plteEntries;
  } cases[] = {{PixelLayout::Bits1, 1, 3, 2},    {PixelLayout::Bits4, 4, 3, 16},   {PixelLayout::Bits8, 8, 3, 256},
               {PixelLayout::Bits15, 8, 2, 0},   {PixelLayout::Bits16, 8, 2, 0},   {PixelLayout::Bits24, 8, 2, 0},
               {PixelLayout::Bits32, 8, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout));
    Bitmap bmp = SamplePicture(13, 5, c.layout);
    if (c.layout == PixelLayout::Bits8) bmp.setPalette({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});  // fewer than 256 colours
    const auto chunks = ParseChunks(EncodePng(bmp, 6));
    EXPECT_EQ(Types(chunks), c.plteEntries ? "IHDR PLTE IDAT IEND" : "IHDR IDAT IEND");
    const auto& ihdr = chunks.at(0).data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(Be32(ihdr, 0), 13u);
    EXPECT_EQ(Be32(ihdr, 4), 5u);
    EXPECT_EQ(ihdr[8], c.depth);
    EXPECT_EQ(ihdr[9], c.colourType);
    // Compression method, filter method and interlace flag; the OR is zero only if all three are.
    EXPECT_EQ(ihdr[10] | ihdr[11] | ihdr[12], 0);
    EXPECT_TRUE(chunks.back().data.empty());
    if (c.plteEntries) {
      const auto& plte = chunks.at(1).data;
      ASSERT_EQ(plte.size(), 3 * c.plteEntries);
      for (size_t i = 0; i < c.plteEntries; ++i) {
        // PLTE is expected at the full size for the depth even when the bitmap has fewer colours.
        // With the three colours set above, entries 3 to 255 must be black.
        const Rgb expected = i < bmp.palette().size() ? bmp.palette()[i] : Rgb{};
        EXPECT_EQ((Rgb{plte[3 * i], plte[3 * i + 1], plte[3 * i + 2]}), expected) << i;
      }
    }
  }
}

// Undoes the Sub filter and checks every row against the bitmap's own samples.
TEST(PngWriter, EveryRowIsSubFilteredTopRowFirst) {
  // rowBytes leaves out the filter byte that precedes each row. Packed layouts round up to whole
  // bytes: 9 pixels of 4 bits take 5 bytes, 10 pixels of 1 bit take 2. For them the filter's
  // distance to the left neighbour is one byte, not one pixel.
  struct Case {
    PixelLayout layout;
    int width;
    size_t rowBytes, pixelBytes;
  } cases[] = {{PixelLayout::Bits24, 100, 300, 3}, {PixelLayout::Bits32, 9, 27, 3}, {PixelLayout::Bits16, 9, 27, 3},
               {PixelLayout::Bits8, 9, 9, 1},     {PixelLayout::Bits4, 9, 5, 1},   {PixelLayout::Bits1, 10, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout));
    const int height = 50;
    const Bitmap bmp = SamplePicture(c.width, height, c.layout, 7);
    const auto raw = Inflate(JoinedIdat(ParseChunks(EncodePng(bmp, 6))), height * (c.rowBytes + 1));
    ASSERT_EQ(raw.size(), height * (c.rowBytes + 1));
    std::vector<uint8_t> bgr(static_cast<size_t>(c.width) * 3);
    for (int y = 0; y < height; ++y) {
      const uint8_t* line = raw.data() + static_cast<size_t>(y) * (c.rowBytes + 1);
      ASSERT_EQ(line[0], 1) << "row " << y;
      std::vector<uint8_t> samples(line + 1, line + 1 + c.rowBytes);
      // Must run left to right, since each byte adds the already restored byte one pixel before
      // it. The sum wraps modulo 256, so 200 + 100 gives 44. The first pixel has no left neighbour
      // and stays as stored.
      for (size_t i = c.pixelBytes; i < c.rowBytes; ++i) samples[i] = static_cast<uint8_t>(samples[i] + samples[i - c.pixelBytes]);
      if (c.pixelBytes == 1) {
        ASSERT_TRUE(std::equal(samples.begin(), samples.end(), bmp.row(y))) << "row " << y;
      } else {
        RowToBgr24(bmp, y, bgr.data());
        for (int x = 0; x < c.width; ++x) {
          // PNG stores red first while RowToBgr24 delivers blue first, so the indices are
          // mirrored.
          ASSERT_EQ((Rgb{samples[3 * x], samples[3 * x + 1], samples[3 * x + 2]}),
                    (Rgb{bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]}))
              << "pixel " << x << "," << y;
        }
      }
    }
  }
}

// The IDAT data is exactly what zlib's one-shot compression of the filtered
// rows gives at the chosen level with the default window, memory and strategy.
TEST(PngWriter, CompressesOnceAtTheChosenLevel) {
  const Bitmap bmp = SamplePicture(211, 97, PixelLayout::Bits24, 3);
  const auto level6 = ParseChunks(EncodePng(bmp, 6));
  const size_t rawSize = 97 * (1 + 211 * 3);
  // The rows recovered from the level 6 stream serve as input for every level below, so the test
  // also requires the filtering not to depend on the level.
  const auto raw = Inflate(JoinedIdat(level6), rawSize);
  ASSERT_EQ(raw.size(), rawSize);
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    const auto idat = JoinedIdat(ParseChunks(EncodePng(bmp, level)));
    std::vector<uint8_t> expected(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(expected.size());
    ASSERT_EQ(compress2(expected.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level), Z_OK);
    expected.resize(size);
    // The zlib header takes two bytes, so byte 2 opens the first deflate block; its bits 1 and 2
    // hold the block type, which is 0 for stored.
    if (level == 0) {
      // Stored blocks are cut to the output space zlib is given, so only
      // their kind and content are fixed.
      EXPECT_EQ((idat.at(2) >> 1) & 3, 0) << "level 0 gives stored blocks";
      EXPECT_EQ(Inflate(idat, rawSize), raw);
    } else {
      EXPECT_EQ(idat, expected);
    }
  }
}

// At level 0 the stream grows by one byte per pixel of an 8-bit single-row
// picture (with an occasional block header), so a width can be found for
// any stream size near the chunk limit.
TEST(PngWriter, IdatChunksHold65535BytesAndNeverNone) {
  for (const size_t target : {size_t{65535}, size_t{65536}, size_t{2 * 65535}}) {
    SCOPED_TRACE(target);
    int found = 0;
    // The stream is at least 12 bytes longer than the width: a filter byte, a two-byte zlib
    // header, a four-byte checksum and five bytes for each stored block. The search therefore
    // stays just below the target, and 0 can stand for "not found".
    for (int width = static_cast<int>(target) - 200; width < static_cast<int>(target) && !found; ++width) {
      Bitmap bmp(width, 1, PixelLayout::Bits8);
      if (JoinedIdat(ParseChunks(EncodePng(bmp, 0))).size() == target) found = width;
    }
    ASSERT_NE(found, 0) << "no width gives that stream size";
    std::vector<size_t> lengths;
    for (const auto& c : ParseChunks(EncodePng(Bitmap(found, 1, PixelLayout::Bits8), 0)))
      if (c.type == "IDAT") lengths.push_back(c.data.size());
    // Full chunks first, then the remainder if there is one: 65536 gives 65535 and 1, while 131070
    // gives two full chunks with no empty one after them.
    std::vector<size_t> expected(target / 65535, 65535);
    if (target % 65535) expected.push_back(target % 65535);
    EXPECT_EQ(lengths, expected);
  }
}

TEST(PngWriter, TransparencyChunk) {
  {
    SCOPED_TRACE("colour picture");
    Bitmap bmp = SamplePicture(4, 3, PixelLayout::Bits24);
    bmp.setTransparent(true, {255, 0, 0});
    const auto chunks = ParseChunks(EncodePng(bmp, 9));
    EXPECT_EQ(Types(chunks), "IHDR tRNS IDAT IEND");
    // For colour type 2 the chunk holds one 16-bit big-endian sample per channel, so red 255
    // becomes 00 FF.
    EXPECT_EQ(chunks.at(1).data, (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}));
  }
  Bitmap pal(4, 3, PixelLayout::Bits4);
  pal.setPalette({{9, 9, 9}, {255, 0, 0}, {0, 0, 255}, {255, 0, 0}});
  {
    SCOPED_TRACE("palette picture: every matching entry transparent, the others opaque");
    pal.setTransparent(true, {255, 0, 0});
    const auto chunks = ParseChunks(EncodePng(pal, 9));
    EXPECT_EQ(Types(chunks), "IHDR PLTE tRNS IDAT IEND");
    // One alpha byte per palette entry, starting at entry 0. Entries 1 and 3 share the marked
    // colour and both become 0; PNG readers treat entries beyond the end of the chunk as opaque.
    EXPECT_EQ(chunks.at(2).data, (std::vector<uint8_t>{255, 0, 255, 0}));
  }
  {
    SCOPED_TRACE("palette picture: a colour in no entry marks nothing");
    pal.setTransparent(true, {1, 2, 3});
    EXPECT_EQ(Types(ParseChunks(EncodePng(pal, 9))), "IHDR PLTE IDAT IEND");
  }
  {
    SCOPED_TRACE("unmarked picture");
    // The colour still matches entries 1 and 3, so this shows that the flag alone suppresses the
    // chunk.
    pal.setTransparent(false, {255, 0, 0});
    EXPECT_EQ(Types(ParseChunks(EncodePng(pal, 9))), "IHDR PLTE IDAT IEND");
  }
}

// Covers a zero width, a zero height, a default-constructed bitmap and levels on either side of 0
// to 9. zlib itself accepts -1 as its default level, but EncodePng has to reject it.
TEST(PngWriter, RefusesWhatItCannotWrite) {
  EXPECT_THROW(EncodePng(Bitmap(0, 5, PixelLayout::Bits24), 6), ImageError);
  EXPECT_THROW(EncodePng(Bitmap(5, 0, PixelLayout::Bits8), 6), ImageError);
  EXPECT_THROW(EncodePng(Bitmap(), 6), ImageError);
  EXPECT_THROW(EncodePng(Bitmap(2, 2, PixelLayout::Bits24), 10), ImageError);
  EXPECT_THROW(EncodePng(Bitmap(2, 2, PixelLayout::Bits24), -1), ImageError);
}

TEST(PngWriter, ReferenceDecodersReadEveryLayout) {
  DRAVONEL_REQUIRE_COMMAND("pngcheck");
  DRAVONEL_REQUIRE_COMMAND("convert");
  DRAVONEL_REQUIRE_PILLOW();
  TempDir tmp;
  for (const PixelLayout layout : kAllLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    const Bitmap bmp = SamplePicture(37, 23, layout, 11);
    const fs::path file = tmp / "out.png";
    WriteFileBytes(file, EncodePng(bmp, 9));
    EXPECT_EQ(RunCommand("pngcheck -q " + ShellQuote(file.string())), 0);
    // The decoded pictures are compared at 24 bits, so the source is converted to that layout
    // first.
    const Bitmap expected = ConvertedCopy(bmp, PixelLayout::Bits24);
    EXPECT_TRUE(SamePixels(expected, DecodeWithImageMagick(file)));
    EXPECT_TRUE(SamePixels(expected, DecodeWithPillow(file)));
  }
  // A large picture spreads its stream over several IDAT chunks.
  const Bitmap big = SamplePicture(400, 300, PixelLayout::Bits24, 5);
  const fs::path file = tmp / "big.png";
  WriteFileBytes(file, EncodePng(big, 1));
  EXPECT_EQ(RunCommand("pngcheck -q " + ShellQuote(file.string())), 0);
  EXPECT_TRUE(SamePixels(big, DecodeWithPillow(file)));
}

TEST(PngWriter, ReferenceDecoderSeesTheTransparentColour) {
  DRAVONEL_REQUIRE_PILLOW();
  TempDir tmp;
  Bitmap rgb = SamplePicture(5, 5, PixelLayout::Bits24);
  rgb.setTransparent(true, {255, 0, 0});
  Bitmap pal = SamplePicture(5, 5, PixelLayout::Bits8);
  // The expected answer "3" relies on no other entry of the sample palette having this colour; a
  // second match would make Pillow return the alpha bytes instead of an index.
  pal.setTransparent(true, pal.palette()[3]);
  WriteFileBytes(tmp / "rgb.png", EncodePng(rgb, 6));
  WriteFileBytes(tmp / "pal.png", EncodePng(pal, 6));
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "t = Image.open(sys.argv[1]).info['transparency']\n"
      "print(list(t) if isinstance(t, (bytes, tuple)) else t)\n";
  auto transparency = [&](const std::string& name) {
    // Starts at a failing value, so a status that is never filled in cannot pass as success.
    int status = -1;
    const std::string out = CommandOutput(PillowPython() + " -c " + ShellQuote(script) + " " +
                                          ShellQuote((tmp / name).string()), &status);
    EXPECT_EQ(status, 0);
    return out;
  };
  EXPECT_EQ(transparency("rgb.png"), "[255, 0, 0]\n");
  // Pillow reports a palette transparency with a single transparent entry as that index.
  EXPECT_EQ(transparency("pal.png"), "3\n");
}

}  // namespace
}  // namespace dravonel::writer_test
