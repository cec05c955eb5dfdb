/*
 * Checks EncodeGif by reading its output back at three depths: fixed byte strings, a strict
 * in-house reader, and outside decoders run as commands. ParseGif splits a stream into header
 * fields, colour table and joined image data; DecodeLzw turns that data into pixels and records
 * the codes with the widths they were read at, so tests can compare code sequences as well as
 * pictures. PhotoLike and Runs build repeatable pictures from a seed. Written stores a file and
 * keeps its decoded form as an Expected, which CheckWithReferenceDecoders compares with what
 * Pillow, gifsicle and ImageMagick read.
 */
#include "formats/GifWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

using test::TempDir;

// ---------------------------------------------------------------------------
// A small GIF reader of our own: the stream's structure and the LZW codes with
// the widths a decoder reads them at.

struct ParsedGif {
  std::string signature;
  int screenWidth = 0, screenHeight = 0;
  uint8_t screenPacked = 0, background = 0, aspect = 0;
  bool hasControl = false;
  uint8_t controlPacked = 0;
  // -1 means that no graphic control extension was read; a real index is 0 to 255.
  int transparentIndex = -1;
  int left = -1, top = -1, width = 0, height = 0;
  uint8_t imagePacked = 0;
  std::vector<Rgb> table;
  int minCodeSize = 0;
  std::vector<uint8_t> data;  // sub-block payloads joined
  std::vector<int> blockSizes;
  bool trailer = false;
  size_t size = 0;
};

// Walks the stream once with a single position p and throws at the first thing outside the narrow
// form expected here: no global table, no extension but the graphic control one, no delay, nothing
// after the trailer. A throw fails the calling test, so tests need not check these points
// themselves. Table and data are appended to and not cleared, which suits a stream holding one
// image.
ParsedGif ParseGif(const std::vector<uint8_t>& b) {
  ParsedGif g;
  g.size = b.size();
  size_t p = 0;
  auto need = [&](size_t n) {
    // Called before the bytes are touched, so a short stream ends in an exception instead of a
    // read past the vector.
    if (p + n > b.size()) throw std::runtime_error("truncated at " + std::to_string(p));
  };
  auto u8 = [&] {
    need(1);
    return b[p++];
  };
  auto u16 = [&] {
    need(2);
    // GIF numbers are stored low byte first: bytes 0xFF 0x00 give 255, and 0x00 0x01 give 256.
    const int v = b[p] | (b[p + 1] << 8);
    p += 2;
    return v;
  };
  need(6);
  g.signature.assign(b.begin(), b.begin() + 6);
  p = 6;
  g.screenWidth = u16();
  g.screenHeight = u16();
  g.screenPacked = u8();
  g.background = u8();
  g.aspect = u8();
  // Only bit 7 announces a global table. The size bits may be filled in without one, so 0x77
  // passes here.
  if (g.screenPacked & 0x80) throw std::runtime_error("unexpected global table");
  for (;;) {
    const uint8_t kind = u8();
    if (kind == 0x3B) {
      g.trailer = true;
      // The trailer must be the last byte. This is the only normal way out of the loop; a missing
      // trailer ends in the truncation error of u8.
      if (p != b.size()) throw std::runtime_error("bytes after trailer");
      return g;
    }
    if (kind == 0x21) {
      const uint8_t label = u8();
      // The label test cuts the || short, so the size byte is consumed only for a graphic control
      // extension. Its four bytes are the packed field, a two-byte delay and the transparent
      // index, followed by a zero terminator.
      if (label != 0xF9 || u8() != 4) throw std::runtime_error("unexpected extension");
      g.hasControl = true;
      g.controlPacked = u8();
      if (u16() != 0) throw std::runtime_error("delay not 0");
      g.transparentIndex = u8();
      if (u8() != 0) throw std::runtime_error("extension not terminated");
      continue;
    }
    if (kind != 0x2C) throw std::runtime_error("unexpected block");
    g.left = u16();
    g.top = u16();
    g.width = u16();
    g.height = u16();
    g.imagePacked = u8();
    if (g.imagePacked & 0x80) {
      // The low three bits hold the exponent minus one: 0x87 gives 1 << 8 = 256 entries, 0x81
      // gives 1 << 2 = 4.
      const int entries = 1 << ((g.imagePacked & 7) + 1);
      need(3 * static_cast<size_t>(entries));
      for (int i = 0; i < entries; ++i, p += 3) g.table.push_back(Rgb{b[p], b[p + 1], b[p + 2]});
    }
    g.minCodeSize = u8();
    for (;;) {
      // A zero length ends the image data. Payloads are joined because codes run across block
      // borders; the lengths are kept for ExpectBlocksWellFormed.
      const uint8_t n = u8();
      if (n == 0) break;
      need(n);
      g.blockSizes.push_back(n);
      g.data.insert(g.data.end(), b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + n));
      p += n;
    }
  }
}

// Pixels plus a record of the decoding itself. codeCount, maxWidth and codes cover clear and end
// codes too, while maxCode leaves them out and midClears skips a clear that opens the stream.
struct DecodedCodes {
  std::vector<uint8_t> pixels;
  int codeCount = 0;
  int maxCode = 0;
  int maxWidth = 0;
  int midClears = 0;
  std::vector<int> clearWidths;     // width each mid-stream clear was read at
  std::vector<int> clearNextCodes;  // the decoder's next free code at that clear
  bool sawEnd = false;
  int bitsLeft = 0;                 // unread bits after the end code
  std::vector<std::pair<int, int>> codes;  // (code, width read at)
};

// Keeps its own table and widens codes by its own count of entries, so the recorded widths are
// those a reader uses. An encoder that switched width one code early or late would have its later
// codes read at the wrong bit positions. Data that runs out without an end code returns normally
// with sawEnd false.
DecodedCodes DecodeLzw(const ParsedGif& g) {
  DecodedCodes d;
  const int minSize = g.minCodeSize;
  // With a code size of 8, clear is 256, end is 257, table strings start at 258 and the first
  // width is 9 bits; with 2 they are 4, 5, 6 and 3 bits.
  const int clear = 1 << minSize, end = clear + 1;
  // A string is stored as its last pixel plus the code of the string before it. 4096 entries cover
  // the 12-bit codes; first saves walking the chain to find the leading pixel.
  std::vector<int> prefix(4096, -1);
  std::vector<uint8_t> suffix(4096, 0), first(4096, 0);
  std::vector<int> length(4096, 0);
  for (int i = 0; i < clear; ++i) {
    suffix[i] = first[i] = static_cast<uint8_t>(i);
    length[i] = 1;
  }
  int width = minSize + 1, next = clear + 2, prev = -1;
  size_t bitPos = 0;
  const size_t totalBits = g.data.size() * 8;
  std::vector<uint8_t> scratch;
  auto emitString = [&](int code) {
    scratch.resize(length[code]);
    // The chain runs from the last pixel to the first, so the buffer is sized from length and
    // filled from the back. An entry with prefix 1 and suffix 2 comes out as 1, 2.
    for (int c = code, i = length[code] - 1; i >= 0; --i, c = prefix[c]) scratch[i] = suffix[c];
    d.pixels.insert(d.pixels.end(), scratch.begin(), scratch.end());
  };
  bool firstCode = true;
  while (bitPos + width <= totalBits) {
    int code = 0;
    // Codes are packed from the lowest bit of a byte upward. With 3-bit codes 4 and 1, the low six
    // bits of the first byte hold 4 | 1 << 3 = 12.
    for (int i = 0; i < width; ++i, ++bitPos) code |= ((g.data[bitPos / 8] >> (bitPos % 8)) & 1) << i;
    ++d.codeCount;
    d.codes.emplace_back(code, width);
    d.maxWidth = std::max(d.maxWidth, width);
    if (code == clear) {
      // Recorded before the reset below, since these are the values a decoder holds when the clear
      // arrives.
      if (!firstCode) {
        ++d.midClears;
        d.clearWidths.push_back(width);
        d.clearNextCodes.push_back(next);
      }
      firstCode = false;
      width = minSize + 1;
      next = clear + 2;
      // There is no previous string after a clear, so the next code adds no entry. Old entries
      // stay in the arrays but cannot be reached: a code equal to next is defined afresh and a
      // higher one throws.
      prev = -1;
      continue;
    }
    firstCode = false;
    if (code == end) {
      d.sawEnd = true;
      // Fewer than 8 means that no whole byte follows the one holding the last bit of the end
      // code.
      d.bitsLeft = static_cast<int>(totalBits - bitPos);
      break;
    }
    d.maxCode = std::max(d.maxCode, code);
    if (prev < 0) {
      // After a clear the table holds only single pixels, so a longer string has nothing to refer
      // to.
      if (code >= clear) throw std::runtime_error("first code not a pixel");
      emitString(code);
      prev = code;
      continue;
    }
    int added = -1;
    // A known code: the new entry is the previous string plus the first pixel of this one. With
    // code size 2, pixels 1 then 2 after a clear make entry 6 the string 1, 2.
    if (code < next) {
      emitString(code);
      // Once the table is full it is frozen, and decoding goes on with 12-bit codes until a clear.
      if (next < 4096) {
        prefix[next] = prev;
        suffix[next] = first[code];
        first[next] = first[prev];
        length[next] = length[prev] + 1;
        added = next++;
      }
    } else if (code == next && next < 4096) {
      // The code names the very entry this step creates, so its last pixel must equal the first
      // pixel of the previous string. After pixel 1, code 6 yields 1, 1 and then code 7 yields 1,
      // 1, 1. The entry has to be filled before emitString can walk it.
      prefix[next] = prev;
      suffix[next] = first[prev];
      first[next] = first[prev];
      length[next] = length[prev] + 1;
      added = next++;
      emitString(added);
    } else {
      throw std::runtime_error("code " + std::to_string(code) + " beyond table " + std::to_string(next));
    }
    (void)added;
    // Widen as soon as the next free code no longer fits. With code size 2, the first code adds
    // nothing, the second fills 6 and the third fills 7, so next is 8 and the fourth code is read
    // with 4 bits. The limit keeps the width at 12 when next reaches 4096.
    if (next == (1 << width) && width < 12) ++width;
    prev = code;
  }
  return d;
}

// Sub-blocks must be filled to 255 bytes except the last. The loop adds 1 to i because size() - 1
// would wrap around for an empty list; the ASSERT reports that case before back() is called.
void ExpectBlocksWellFormed(const ParsedGif& g) {
  for (size_t i = 0; i + 1 < g.blockSizes.size(); ++i) EXPECT_EQ(g.blockSizes[i], 255) << "block " << i;
  ASSERT_FALSE(g.blockSizes.empty());
  EXPECT_GE(g.blockSizes.back(), 1);
  EXPECT_LE(g.blockSizes.back(), 255);
}

// ---------------------------------------------------------------------------
// Pictures.

// Smooth shading, edges, a few flat areas and some grain: the kind of picture
// a batch resizer is given.
Bitmap PhotoLike(int w, int h, uint32_t seed = 7) {
  Bitmap b(w, h, PixelLayout::Bits24);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.row(y);
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps in a defined way, so a seed gives the same grain everywhere. The
      // top four bits, 0 to 15, become -8 to 7.
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 28) - 8;
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      double r = 120 + 100 * std::sin(6.0 * fx + 2.0 * fy), g = 60 + 180 * fy * fy, bl = 200 - 150 * fx * fy;
      // Radius h / 4 around (w / 3, h / 2); at 160 by 120 that is radius 30 around (53, 60).
      if ((x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < (h / 4) * (h / 4)) {
        r = 230;
        g = 200;
        bl = 40;  // a flat disc
      }
      if (y > h * 3 / 4 && x > w / 2) r = g = bl = 30 + (x % 16 < 8 ? 0 : 150);  // stripes
      // One grain value goes to all three channels, so it shifts brightness rather than tint.
      auto c = [&](double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v) + grain, 0, 255)); };
      // Rows of a 24-bit bitmap hold blue first, then green and red.
      row[3 * x] = c(bl);
      row[3 * x + 1] = c(g);
      row[3 * x + 2] = c(r);
    }
  }
  return b;
}

// A palette picture of runs of many lengths (1 to a few hundred), crossing rows.
Bitmap Runs(int w, int h, PixelLayout layout, int colours, uint32_t seed) {
  Bitmap b(w, h, layout);
  std::vector<Rgb> pal;
  // The casts wrap modulo 256. Since 37 is odd, the red values of up to 256 entries all differ, so
  // no two palette entries are equal.
  for (int i = 0; i < colours; ++i)
    pal.push_back(Rgb{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 101)});
  b.setPalette(pal);
  int left = 0, colour = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The remaining length outlives the inner loop, which lets a run continue on the next row.
      // Three of the eight values of kind give 1 to 4 pixels, the other five 1 to 400.
      // Neighbouring runs may draw the same colour and merge into a longer one.
      if (left == 0) {
        seed = seed * 1664525u + 1013904223u;
        const int kind = static_cast<int>(seed >> 29);
        left = kind < 3 ? 1 + static_cast<int>((seed >> 8) % 4) : 1 + static_cast<int>((seed >> 8) % 400);
        colour = static_cast<int>((seed >> 4) % static_cast<uint32_t>(colours));
      }
      b.setIndex(x, y, colour);
      --left;
    }
  }
  return b;
}

std::vector<uint8_t> PaletteIndices(const Bitmap& b) {
  std::vector<uint8_t> out;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) out.push_back(static_cast<uint8_t>(b.index(x, y)));
  return out;
}

// ---------------------------------------------------------------------------

TEST(GifWriter, EmptyBitmapGivesTheFourteenByteFile) {
  // Six signature bytes, four for zero width and height, the packed byte, background, aspect and
  // the trailer make 14, with no table and no image.
  const std::vector<uint8_t> expected = {'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0x77, 0, 0, 0x3B};
  Bitmap empty24;
  EXPECT_EQ(EncodeGif(empty24, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Lzw), expected);
  // One zero side is enough: a height of 5 with no width still writes 0 for both. The transparent
  // colour does not raise the signature to GIF89a here.
  Bitmap empty8(0, 5, PixelLayout::Bits8);
  empty8.setTransparent(true, Rgb{1, 2, 3});
  EXPECT_EQ(EncodeGif(empty8, GifPaletteMode::Gray256, GifDitherMode::Stucki, GifCompression::Rle), expected);
}

TEST(GifWriter, TwentyFourBitPictureLayout) {
  Bitmap pic(3, 2, PixelLayout::Bits24);
  pic.fill(Rgb{255, 0, 0});
  pic.setPixel(1, 1, Rgb{0, 0, 255});
  for (GifCompression comp : {GifCompression::Lzw, GifCompression::Rle}) {
    const std::vector<uint8_t> bytes = EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, comp);
    const ParsedGif g = ParseGif(bytes);
    EXPECT_EQ(g.signature, "GIF87a");
    EXPECT_EQ(g.screenWidth, 3);
    EXPECT_EQ(g.screenHeight, 2);
    EXPECT_EQ(g.screenPacked, 0x77);
    EXPECT_EQ(g.background, 0);
    EXPECT_EQ(g.aspect, 0);
    EXPECT_FALSE(g.hasControl);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.top, 0);
    EXPECT_EQ(g.width, 3);
    EXPECT_EQ(g.height, 2);
    // Bit 7 for a local table plus 7 for 2^8 entries.
    EXPECT_EQ(g.imagePacked, 0x87);
    ASSERT_EQ(g.table.size(), 256u);
    // In the cube red steps by 36 and blue by 1, over levels 0 to 5: full red is 5 * 36 = 180 and
    // full blue is 5. The 6 * 6 * 6 = 216 colours leave entries 216 to 255 black.
    EXPECT_EQ(g.table[180], (Rgb{255, 0, 0}));
    EXPECT_EQ(g.table[5], (Rgb{0, 0, 255}));
    for (int i = 216; i < 256; ++i) EXPECT_EQ(g.table[i], (Rgb{})) << i;
    EXPECT_EQ(g.minCodeSize, 8);
    EXPECT_TRUE(g.trailer);
    ExpectBlocksWellFormed(g);
    const DecodedCodes d = DecodeLzw(g);
    EXPECT_TRUE(d.sawEnd);
    EXPECT_LT(d.bitsLeft, 8);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{180, 180, 180, 180, 5, 180}));
  }
}

TEST(GifWriter, OtherDirectLayoutsAreReducedLikeTheir24BitCopy) {
  const Bitmap photo = PhotoLike(40, 30);
  for (PixelLayout layout : {PixelLayout::Bits15, PixelLayout::Bits16, PixelLayout::Bits32}) {
    const Bitmap pic = ConvertedCopy(photo, layout);
    // Made from pic, not from photo, so the colour bits lost at 15 or 16 bits per pixel are
    // missing on both sides.
    const Bitmap copy24 = ConvertedCopy(pic, PixelLayout::Bits24);
    EXPECT_EQ(EncodeGif(pic, GifPaletteMode::OptimizedWindows256, GifDitherMode::Burkes, GifCompression::Lzw),
              EncodeGif(copy24, GifPaletteMode::OptimizedWindows256, GifDitherMode::Burkes, GifCompression::Lzw))
        << BitsPerPixel(layout);
  }
}

// Four greys would fit in two bits, yet the table stays at 256 entries with the rest black.
// Nearest matching sends 130 to 128, 190 to 192 and 250 to 255.
TEST(GifWriter, Gray4IsStillWrittenWithEightBits) {
  Bitmap pic(4, 1, PixelLayout::Bits24);
  const Rgb greys[] = {{0, 0, 0}, {130, 130, 130}, {190, 190, 190}, {250, 250, 250}};
  for (int x = 0; x < 4; ++x) pic.setPixel(x, 0, greys[x]);
  const ParsedGif g = ParseGif(EncodeGif(pic, GifPaletteMode::WindowsGray4, GifDitherMode::Nearest, GifCompression::Lzw));
  EXPECT_EQ(g.screenPacked, 0x77);
  EXPECT_EQ(g.imagePacked, 0x87);
  ASSERT_EQ(g.table.size(), 256u);
  EXPECT_EQ(g.table[1], (Rgb{128, 128, 128}));
  EXPECT_EQ(g.table[2], (Rgb{192, 192, 192}));
  EXPECT_EQ(g.table[3], (Rgb{255, 255, 255}));
  for (int i = 4; i < 256; ++i) EXPECT_EQ(g.table[i], (Rgb{})) << i;
  EXPECT_EQ(DecodeLzw(g).pixels, (std::vector<uint8_t>{0, 1, 2, 3}));
}

// The table is rounded up to a power of two: 20 colours take 5 bits and 32 entries, 12 of them
// black, with screen byte 0x44 and image byte 0x84. The number of colours sets the size, not the
// layout, so 3 colours in a 4-bit bitmap take 2 bits.
TEST(GifWriter, PaletteBitmapsKeepTheirOwnTable) {
  struct Case {
    PixelLayout layout;
    int colours;
    int bits;
    // GIF allows no code size below 2, so the two-colour case has a 1-bit table but a code size of
    // 2.
    int minCodeSize;
  };
  const Case cases[] = {
      {PixelLayout::Bits8, 20, 5, 5},
      {PixelLayout::Bits8, 256, 8, 8},
      {PixelLayout::Bits4, 16, 4, 4},
      {PixelLayout::Bits4, 3, 2, 2},
      {PixelLayout::Bits1, 2, 1, 2},
  };
  for (const Case& c : cases) {
    const Bitmap pic = Runs(37, 11, c.layout, c.colours, 99);
    const std::vector<uint8_t> expected = PaletteIndices(pic);
    for (GifCompression comp : {GifCompression::Lzw, GifCompression::Rle}) {
      SCOPED_TRACE(testing::Message() << "colours " << c.colours << " compression " << static_cast<int>(comp));
      // The palette and dither choices must not matter here.
      const ParsedGif g = ParseGif(EncodeGif(pic, GifPaletteMode::BlackWhite, GifDitherMode::FloydSteinberg, comp));
      EXPECT_EQ(g.signature, "GIF87a");
      EXPECT_EQ(g.screenPacked, ((c.bits - 1) << 4) | (c.bits - 1));
      EXPECT_EQ(g.imagePacked, 0x80 | (c.bits - 1));
      ASSERT_EQ(g.table.size(), size_t{1} << c.bits);
      for (int i = 0; i < c.colours; ++i) EXPECT_EQ(g.table[i], pic.palette()[i]) << i;
      for (size_t i = c.colours; i < g.table.size(); ++i) EXPECT_EQ(g.table[i], (Rgb{})) << i;
      EXPECT_EQ(g.minCodeSize, c.minCodeSize);
      const DecodedCodes d = DecodeLzw(g);
      EXPECT_TRUE(d.sawEnd);
      EXPECT_EQ(d.pixels, expected);
    }
  }
}

TEST(GifWriter, RefusesWhatAGifCannotHold) {
  Bitmap bad(4, 2, PixelLayout::Bits8);
  bad.setPalette({Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{1, 2, 3}, Rgb{4, 5, 6}});
  // Index 9 lies past the four entries and sits in the last pixel, so a check of only the first
  // pixels would miss it.
  bad.setIndex(3, 1, 9);
  for (GifCompression comp : {GifCompression::Lzw, GifCompression::Rle}) {
    try {
      EncodeGif(bad, GifPaletteMode::Netscape, GifDitherMode::Nearest, comp);
      // Reached only when no exception came. The try block, unlike EXPECT_THROW, gives access to
      // the message.
      ADD_FAILURE() << "index outside the table accepted";
    } catch (const ImageError& e) {
      EXPECT_STREQ(e.what(), "Color not in color table");
    }
  }
  Bitmap noPalette(2, 2, PixelLayout::Bits8);
  noPalette.setPalette({});
  EXPECT_THROW(EncodeGif(noPalette, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Lzw), ImageError);

  // GIF sizes are 16-bit fields, so 65536 on either side must be refused; cut to 16 bits it would
  // become 0. The 65535 below is the largest that fits.
  EXPECT_THROW(EncodeGif(Bitmap(65536, 1, PixelLayout::Bits24), GifPaletteMode::Netscape, GifDitherMode::Nearest,
                         GifCompression::Lzw),
               ImageError);
  EXPECT_THROW(EncodeGif(Bitmap(1, 65536, PixelLayout::Bits8), GifPaletteMode::Netscape, GifDitherMode::Nearest,
                         GifCompression::Rle),
               ImageError);
  const ParsedGif widest =
      ParseGif(EncodeGif(Bitmap(65535, 1, PixelLayout::Bits24), GifPaletteMode::Netscape, GifDitherMode::Nearest,
                         GifCompression::Lzw));
  EXPECT_EQ(widest.screenWidth, 65535);
  EXPECT_EQ(widest.width, 65535);
}

// Red x5, green x3, white x2 (the transparent colour), blue x1 on the cube:
// the map is sorted by use, cut to the four used entries, and black is added
// as entry 4 for the masked pixels.
TEST(GifWriter, TransparencySortsTheMapAndAddsAnEntry) {
  const Rgb red{255, 0, 0}, green{0, 255, 0}, white{255, 255, 255}, blue{0, 0, 255};
  const Rgb order[] = {blue, red, white, green, red, green, red, white, red, green, red};
  Bitmap pic(11, 1, PixelLayout::Bits24);
  for (int x = 0; x < 11; ++x) pic.setPixel(x, 0, order[x]);
  pic.setTransparent(true, white);
  for (GifCompression comp : {GifCompression::Lzw, GifCompression::Rle}) {
    const ParsedGif g = ParseGif(EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, comp));
    EXPECT_EQ(g.signature, "GIF89a");
    EXPECT_TRUE(g.hasControl);
    EXPECT_EQ(g.controlPacked, 0x01);
    EXPECT_EQ(g.transparentIndex, 4);
    // Five entries need 3 bits, so the table is padded to 8 and the size field is 2; 0x20 marks it
    // as sorted.
    EXPECT_EQ(g.imagePacked, 0x80 | 0x20 | 2);
    EXPECT_EQ(g.screenPacked, 0x22);
    ASSERT_EQ(g.table.size(), 8u);
    // White keeps its place at 2 although its pixels now point at entry 4, so blue stays at 3.
    const std::vector<Rgb> expectedTable = {red, green, white, blue, Rgb{}, Rgb{}, Rgb{}, Rgb{}};
    EXPECT_EQ(g.table, expectedTable);
    EXPECT_EQ(DecodeLzw(g).pixels, (std::vector<uint8_t>{3, 0, 4, 1, 0, 1, 0, 4, 0, 1, 0}));
  }

  // No pixel of the transparent colour: the map is still sorted and cut, but no
  // entry and no extension are added.
  pic.setTransparent(true, Rgb{1, 2, 3});
  const ParsedGif g = ParseGif(EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Lzw));
  // The signature follows the transparency setting, not the presence of an extension.
  EXPECT_EQ(g.signature, "GIF89a");
  EXPECT_FALSE(g.hasControl);
  EXPECT_EQ(g.imagePacked, 0x80 | 0x20 | 1);
  EXPECT_EQ(g.table, (std::vector<Rgb>{red, green, white, blue}));
  EXPECT_EQ(DecodeLzw(g).pixels, (std::vector<uint8_t>{3, 0, 2, 1, 0, 1, 0, 2, 0, 1, 0}));
}

// A map already in order of use is kept whole (unused entries too) and marked sorted.
TEST(GifWriter, TransparencyOnAMapAlreadyInOrder) {
  // Use counts are 3, 1 and 0, already descending. The map gains entry 3 for the masked pixel, so
  // the index 1 at x = 2 becomes 3.
  Bitmap pic(4, 1, PixelLayout::Bits8);
  pic.setPalette({Rgb{10, 10, 10}, Rgb{20, 20, 20}, Rgb{30, 30, 30}});
  pic.setIndex(0, 0, 0);
  pic.setIndex(1, 0, 0);
  pic.setIndex(2, 0, 1);
  pic.setIndex(3, 0, 0);
  pic.setTransparent(true, Rgb{20, 20, 20});
  const ParsedGif g = ParseGif(EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Lzw));
  EXPECT_EQ(g.signature, "GIF89a");
  EXPECT_EQ(g.transparentIndex, 3);
  EXPECT_EQ(g.imagePacked, 0x80 | 0x20 | 1);
  EXPECT_EQ(g.table, (std::vector<Rgb>{{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {0, 0, 0}}));
  EXPECT_EQ(DecodeLzw(g).pixels, (std::vector<uint8_t>{0, 0, 3, 0}));

  // A full 256-entry map in order of use leaves no room: no transparency.
  Bitmap full(16, 16, PixelLayout::Bits8);
  std::vector<Rgb> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = Rgb{static_cast<uint8_t>(i), 0, 0};
  full.setPalette(pal);
  // Each entry is used once, and equal counts pass as ordered, so nothing is cut. An added entry
  // would be number 256, which does not fit in a byte, so no extension is written although a pixel
  // has the transparent colour.
  for (int i = 0; i < 256; ++i) full.setIndex(i % 16, i / 16, i);
  full.setTransparent(true, Rgb{5, 0, 0});
  const ParsedGif f = ParseGif(EncodeGif(full, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Lzw));
  EXPECT_FALSE(f.hasControl);
  EXPECT_EQ(f.table.size(), 256u);
}

// Noise rarely repeats, so 22500 pixels fill the table several times. After a clear the first code
// adds nothing and each later one adds an entry from 258 on; 3837 entries bring the next free code
// to 4095, where the clear is expected.
TEST(GifWriter, LzwClearsAt4095WithATwelveBitClearCode) {
  Bitmap pic(150, 150, PixelLayout::Bits8);
  std::vector<Rgb> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
  pic.setPalette(pal);
  uint32_t seed = 1;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 150; ++x) {
      seed = seed * 1664525u + 1013904223u;
      pic.setIndex(x, y, static_cast<int>(seed >> 24));
    }
  const ParsedGif g = ParseGif(EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Lzw));
  ExpectBlocksWellFormed(g);
  const DecodedCodes d = DecodeLzw(g);
  EXPECT_EQ(d.pixels, PaletteIndices(pic));
  ASSERT_GE(d.midClears, 2);
  for (size_t i = 0; i < d.clearWidths.size(); ++i) {
    // The width went to 12 when the next free code reached 2048, and the clear itself must still
    // use it; a decoder returns to 9 bits only after reading the clear.
    EXPECT_EQ(d.clearWidths[i], 12) << i;
    EXPECT_EQ(d.clearNextCodes[i], 4095) << i;  // codes up to 4094 in use
  }
  EXPECT_EQ(d.maxWidth, 12);
  EXPECT_LE(d.maxCode, 4094);
}

TEST(GifWriter, RunLengthOfOneColourUsesRunCodes) {
  Bitmap pic(1000, 1000, PixelLayout::Bits24);
  pic.fill(Rgb{255, 0, 0});
  const std::vector<uint8_t> expected(1000000, 180);
  const ParsedGif rle = ParseGif(EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Rle));
  const DecodedCodes d = DecodeLzw(rle);
  EXPECT_EQ(d.pixels, expected);
  EXPECT_LT(d.codeCount, 1500);   // 1 + 2 + ... + k >= 10^6 needs k = 1414
  // After the single pixel, code 258 stands for two pixels, 259 for three and so on, so a run of n
  // has code 256 + n. A run of 1400 would be code 1656, well below the 4096 limit.
  EXPECT_GT(d.maxCode, 258 + 1000);  // long run codes
  ExpectBlocksWellFormed(rle);

  const ParsedGif lzw = ParseGif(EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Lzw));
  EXPECT_EQ(DecodeLzw(lzw).pixels, expected);
}

// Worked by hand for a 4-colour table (code size 2: clear 4, end 5, run codes
// from 6; a clear after 9 codes outside runs).
TEST(GifWriter, RunLengthCodesWorkedByHand) {
  using Codes = std::vector<std::pair<int, int>>;
  // Codes are (code, width) pairs with clear and end included. In the first case 1 + 2 + 3 + 4 =
  // 10 pixels, and 4 bits start after code 7, whose entry makes the next free code 8. In the
  // fourth, 1 + 2 + 3 + 4 + 5 = 15 of 20 pixels leave 5, so code 9 is sent twice.
  struct Case {
    std::vector<uint8_t> pixels;
    Codes codes;
  };
  auto repeat = [](std::initializer_list<std::pair<int, int>> runs) {
    std::vector<uint8_t> out;
    for (auto [colour, n] : runs) out.insert(out.end(), static_cast<size_t>(n), static_cast<uint8_t>(colour));
    return out;
  };
  const Case cases[] = {
      // A run straight after the clear: 1, then the runs of 2, 3, 4 the decoder builds.
      {repeat({{1, 10}}), {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}}},
      // A later run of the same colour shorter than the longest run code: one code.
      {repeat({{1, 10}, {2, 1}, {1, 3}}), {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {2, 4}, {7, 4}, {5, 4}}},
      // Single pixels: the width grows after 3 codes, a clear follows the 9th.
      {repeat({{0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}}),
       {{4, 3}, {0, 3}, {1, 3}, {0, 3}, {1, 4}, {0, 4}, {1, 4}, {0, 4}, {1, 4}, {0, 4}, {4, 4}, {1, 3}, {0, 3},
        {1, 3}, {5, 4}}},
      // A long run of a colour without run codes: cheaper after a clear.
      {repeat({{1, 1}, {2, 1}, {3, 20}}), {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {6, 3}, {7, 3}, {8, 4}, {9, 4},
                                           {9, 4}, {5, 4}}},
      // A short run of such a colour: plain pixels.
      {repeat({{1, 1}, {2, 3}}), {{4, 3}, {1, 3}, {2, 3}, {2, 3}, {2, 4}, {5, 4}}},
  };
  for (const Case& c : cases) {
    Bitmap pic(static_cast<int>(c.pixels.size()), 1, PixelLayout::Bits8);
    pic.setPalette({Rgb{0, 0, 0}, Rgb{50, 50, 50}, Rgb{100, 100, 100}, Rgb{150, 150, 150}});
    for (size_t i = 0; i < c.pixels.size(); ++i) pic.setIndex(static_cast<int>(i), 0, c.pixels[i]);
    const ParsedGif g = ParseGif(EncodeGif(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest, GifCompression::Rle));
    // Another code size would renumber clear, end and the run codes, and the listed sequences
    // would mean nothing.
    ASSERT_EQ(g.minCodeSize, 2);
    const DecodedCodes d = DecodeLzw(g);
    EXPECT_EQ(d.codes, c.codes) << "pixels " << c.pixels.size();
    EXPECT_EQ(d.pixels, c.pixels);
  }
}

// ---------------------------------------------------------------------------
// Reference decoders.

// Writes <file>.idx (indices) and <file>.pal (palette bytes) for every file.
const char* kPillowScript = R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    if im.mode == 'P':
        palette = bytes(im.getpalette() or [])
    elif im.mode == 'L':
        # Pillow opens a table that is exactly the grey ramp as grey, values = indices.
        palette = bytes(v for i in range(256) for v in (i, i, i))
    else:
        raise SystemExit(path + ': mode ' + im.mode)
    open(path + '.idx', 'wb').write(bytes(im.getdata()))
    open(path + '.pal', 'wb').write(palette)
    open(path + '.trn', 'w').write(str(im.info.get('transparency', -1)))
)";

// What an outside decoder must find in a file, taken from our own reading of it.
struct Expected {
  // Has to end in .gif: the ImageMagick comparison cuts the last four characters to find the .ppm.
  std::string name;
  std::vector<uint8_t> indices;
  std::vector<Rgb> table;  // as written, padded to a power of two
  int width = 0, height = 0;
};

// Runs the tools on all files first, then compares file by file. The files must already be in dir,
// as Written leaves them. A failed ASSERT returns from this function only, so a tool that fails
// ends the comparison here.
void CheckWithReferenceDecoders(const TempDir& dir, const std::vector<Expected>& files, const std::string& python) {
  // Pillow, on our files and on gifsicle's re-encoding of them.
  std::string pillowArgs;
  for (const Expected& e : files) {
    const auto ours = dir / e.name;
    const auto theirs = dir / (e.name + ".gifsicle.gif");
    int status = 0;
    // gifsicle has to decode the image to write it again, interlaced by -i, so its output is a
    // second reading of our data. 2>&1 gathers complaints in err, which must stay empty even when
    // the status is 0.
    const std::string err = test::CommandOutput(
        "gifsicle --no-warnings -i " + test::ShellQuote(ours.string()) + " -o " + test::ShellQuote(theirs.string()) +
            " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << e.name << ": " << err;
    EXPECT_EQ(err, "") << e.name;
    pillowArgs += " " + test::ShellQuote(ours.string()) + " " + test::ShellQuote(theirs.string());
  }
  test::WriteFileBytes(dir / "pil.py", std::vector<uint8_t>(kPillowScript, kPillowScript + std::strlen(kPillowScript)));
  ASSERT_EQ(test::RunCommand(python + " " + test::ShellQuote((dir / "pil.py").string()) + pillowArgs), 0);
  // ImageMagick, all files in one process.
  std::string magickArgs;
  for (const Expected& e : files) magickArgs += " " + test::ShellQuote((dir / e.name).string());
  // mogrify writes its .ppm files here, so the directory has to exist before the command runs.
  std::filesystem::create_directory(dir / "magick");
  ASSERT_EQ(test::RunCommand("mogrify -path " + test::ShellQuote((dir / "magick").string()) +
                             " -format ppm -alpha off -depth 8" + magickArgs),
            0);

  for (const Expected& e : files) {
    // Our file: the very indices and colour table.
    {
      SCOPED_TRACE(e.name);
      const auto idx = test::ReadFileBytes(dir / (e.name + ".idx"));
      // Compared inside EXPECT_TRUE, so a mismatch over up to a million indices does not print
      // both vectors.
      EXPECT_TRUE(idx == e.indices) << "indices differ";
      const auto pal = test::ReadFileBytes(dir / (e.name + ".pal"));
      // The palette read back may be longer than the file's table, as with the 256 entries the
      // script builds for a grey ramp; only the written entries are compared.
      ASSERT_GE(pal.size(), 3 * e.table.size());
      for (size_t i = 0; i < e.table.size(); ++i)
        EXPECT_EQ((Rgb{pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]}), e.table[i]) << "entry " << i;
    }
    // gifsicle's re-encoding may merge duplicate table entries: compare colours.
    {
      const std::string file = e.name + ".gifsicle.gif";
      const auto idx = test::ReadFileBytes(dir / (file + ".idx"));
      const auto pal = test::ReadFileBytes(dir / (file + ".pal"));
      ASSERT_EQ(idx.size(), e.indices.size()) << file;
      size_t differing = 0;
      for (size_t i = 0; i < idx.size(); ++i) {
        const size_t at = 3 * static_cast<size_t>(idx[i]);
        const Rgb theirs = at + 2 < pal.size() ? Rgb{pal[at], pal[at + 1], pal[at + 2]} : Rgb{1, 2, 3};
        if (!(theirs == e.table[e.indices[i]])) ++differing;
      }
      EXPECT_EQ(differing, 0u) << file;
    }
    // ImageMagick: colours.
    const Bitmap rgb = test::ReadPnm(dir / "magick" / (e.name.substr(0, e.name.size() - 4) + ".ppm"));
    // ImageMagick gives colours, not indices, so the expected picture is built by looking the
    // indices up in the table.
    Bitmap expected(e.width, e.height, PixelLayout::Bits24);
    for (int y = 0; y < e.height; ++y)
      for (int x = 0; x < e.width; ++x) expected.setPixel(x, y, e.table[e.indices[static_cast<size_t>(y) * e.width + x]]);
    EXPECT_TRUE(test::SamePixels(expected, rgb)) << e.name;
  }
}

// Stores the bytes and describes them through ParseGif and DecodeLzw. The indices are thus only
// what our own reader sees; callers compare them with the source picture or leave the judgement to
// the outside decoders.
Expected Written(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  test::WriteFileBytes(dir / name, bytes);
  const ParsedGif g = ParseGif(bytes);
  Expected e;
  e.name = name;
  e.indices = DecodeLzw(g).pixels;
  e.table = g.table;
  e.width = g.width;
  e.height = g.height;
  return e;
}

TEST(GifWriter, EveryPaletteDitherAndCompressionReadsBackInOtherDecoders) {
  DRAVONEL_REQUIRE_COMMAND("gifsicle");
  DRAVONEL_REQUIRE_COMMAND("mogrify");
  const std::string python = test::PillowPython();
  if (python.empty()) GTEST_SKIP() << "tool missing: python3 with Pillow";

  TempDir dir;
  const Bitmap photo = PhotoLike(160, 120);
  std::vector<Expected> files;
  // The casts rest on both enums numbering their values from 0 up to the counts without gaps.
  for (int p = 0; p < kGifPaletteModeCount; ++p) {
    for (int d = 0; d < kGifDitherModeCount; ++d) {
      const auto palette = static_cast<GifPaletteMode>(p);
      const auto dither = static_cast<GifDitherMode>(d);
      // One reduction serves both compressions, since compression must not change the indices.
      const PaletteImage reduced = ReduceToPaletteCopy(photo, palette, dither);
      for (GifCompression comp : {GifCompression::Lzw, GifCompression::Rle}) {
        const std::string name =
            "p" + std::to_string(p) + "d" + std::to_string(d) + (comp == GifCompression::Lzw ? "lzw" : "rle") + ".gif";
        Expected e = Written(dir, name, EncodeGif(photo, palette, dither, comp));
        // What the file must hold is the reduction itself, whatever our own reader says.
        EXPECT_EQ(e.indices, reduced.indices) << name;
        // std::equal takes its length from the first range, so the reduction's table must hold at
        // least as many entries as the file's.
        EXPECT_TRUE(std::equal(e.table.begin(), e.table.end(), reduced.colorTable.begin())) << name;
        files.push_back(std::move(e));
      }
    }
  }
  // Palette pictures of runs: small code sizes and the run-code paths.
  const Bitmap runs[] = {Runs(300, 200, PixelLayout::Bits8, 256, 3), Runs(300, 200, PixelLayout::Bits8, 4, 4),
                         Runs(301, 77, PixelLayout::Bits1, 2, 5), Runs(640, 480, PixelLayout::Bits4, 16, 6)};
  for (size_t i = 0; i < std::size(runs); ++i) {
    for (GifCompression comp : {GifCompression::Lzw, GifCompression::Rle}) {
      const std::string name = "runs" + std::to_string(i) + (comp == GifCompression::Lzw ? "lzw" : "rle") + ".gif";
      Expected e = Written(dir, name, EncodeGif(runs[i], GifPaletteMode::Netscape, GifDitherMode::Nearest, comp));
      // Palette pictures are not reduced, so the bitmap's own indices are the reference.
      EXPECT_EQ(e.indices, PaletteIndices(runs[i])) << name;
      files.push_back(std::move(e));
    }
  }
  // One colour over a million pixels, run-length coded.
  Bitmap red(1000, 1000, PixelLayout::Bits24);
  red.fill(Rgb{255, 0, 0});
  files.push_back(Written(dir, "red-rle.gif", EncodeGif(red, GifPaletteMode::Netscape, GifDitherMode::Nearest,
                                                        GifCompression::Rle)));
  // Pillow and ImageMagick each start once for the whole list, gifsicle once per file.
  CheckWithReferenceDecoders(dir, files, python);
}

TEST(GifWriter, TransparentIndexReadsBackInPillow) {
  const std::string python = test::PillowPython();
  if (python.empty()) GTEST_SKIP() << "tool missing: python3 with Pillow";
  TempDir dir;
  Bitmap pic = PhotoLike(64, 48);
  // Taking the key from the picture guarantees at least one masked pixel, without which no control
  // extension is written.
  const Rgb key = pic.pixel(10, 10);
  pic.setTransparent(true, key);
  const std::vector<uint8_t> bytes =
      EncodeGif(pic, GifPaletteMode::OptimizedWindows256, GifDitherMode::FloydSteinberg, GifCompression::Rle);
  const ParsedGif g = ParseGif(bytes);
  // Without an extension both our index and the script's default would be -1, and the comparison
  // of the two below would pass without showing anything.
  ASSERT_TRUE(g.hasControl);
  test::WriteFileBytes(dir / "t.gif", bytes);
  test::WriteFileBytes(dir / "pil.py", std::vector<uint8_t>(kPillowScript, kPillowScript + std::strlen(kPillowScript)));
  ASSERT_EQ(test::RunCommand(python + " " + test::ShellQuote((dir / "pil.py").string()) + " " +
                             test::ShellQuote((dir / "t.gif").string())),
            0);
  const auto trn = test::ReadFileBytes(dir / "t.gif.trn");
  EXPECT_EQ(std::string(trn.begin(), trn.end()), std::to_string(g.transparentIndex));
  const auto idx = test::ReadFileBytes(dir / "t.gif.idx");
  ASSERT_EQ(idx.size(), 64u * 48u);
  // Checked in both directions: pixels of the key colour have the transparent index and no others
  // do. The mask goes by the source colour, so a pixel that merely reduces to a similar table
  // colour must keep another index.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      EXPECT_EQ(idx[y * 64 + x] == g.transparentIndex, pic.pixel(x, y) == key) << x << "," << y;
}

}  // namespace
}  // namespace dravonel
