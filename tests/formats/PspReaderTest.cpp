#include "formats/PspReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

const std::string kInvalid = "Cannot load image. Invalid or unexpected PSP image format.";
const std::string kColour = "Invalid color format in PSP file.";

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds files after the published layout.  Version 3 block headers carry the
// length of the block's first chunk; later versions put a chunk size in front of it.
struct PspFile {
  uint16_t major = 6;
  bool v3() const { return major == 3; }

  Bytes Block(uint16_t id, const Bytes& fields, const Bytes& rest = {}) const {
    Bytes b = {'~', 'B', 'K', 0};
    Put16(b, id);
    if (v3()) {
      Put32(b, static_cast<uint32_t>(fields.size()));
      Put32(b, static_cast<uint32_t>(fields.size() + rest.size()));
      return Cat({b, fields, rest});
    }
    Bytes chunk;
    Put32(chunk, static_cast<uint32_t>(fields.size() + 4));
    Put32(b, static_cast<uint32_t>(chunk.size() + fields.size() + rest.size()));
    return Cat({b, chunk, fields, rest});
  }

  Bytes Header() const {
    Bytes h(32, 0);
    std::memcpy(h.data(), "Paint Shop Pro Image File\n\x1a", 27);
    Put16(h, major);
    Put16(h, 0);
    return h;
  }

  Bytes Attributes(int32_t w, int32_t h, uint16_t compression, uint16_t depth, bool grey) const {
    Bytes f;
    Put32(f, static_cast<uint32_t>(w));
    Put32(f, static_cast<uint32_t>(h));
    f.insert(f.end(), 8, 0);  // resolution (double)
    f.push_back(1);           // metric
    Put16(f, compression);
    Put16(f, depth);
    Put16(f, 1);  // planes
    Put32(f, 1u << std::min<int>(depth, 24));
    f.push_back(grey ? 1 : 0);
    Put32(f, 0);  // total image size
    Put32(f, 0);  // active layer
    Put16(f, 1);  // layer count
    if (!v3()) Put32(f, 1);  // graphic contents
    return Block(0, f);
  }

  Bytes Palette(const std::vector<Rgb>& colours) const {
    Bytes count, entries;
    Put32(count, static_cast<uint32_t>(colours.size()));
    for (const Rgb& c : colours) entries.insert(entries.end(), {c.b, c.g, c.r, 0});
    return Block(2, count, entries);
  }

  Bytes Channel(uint16_t bitmapType, uint16_t channelType, const Bytes& data) const {
    Bytes f;
    Put32(f, static_cast<uint32_t>(data.size()));
    Put32(f, static_cast<uint32_t>(data.size()));
    Put16(f, bitmapType);
    Put16(f, channelType);
    return Block(5, f, data);
  }

  // A layer covering (left, top, left + w, top + h), all stored.
  Bytes Layer(uint8_t type, int32_t left, int32_t top, int32_t w, int32_t h, const std::vector<Bytes>& channels) const {
    Bytes f;
    if (v3()) {
      f.resize(256, 0);
      std::memcpy(f.data(), "Layer", 5);
    } else {
      Put16(f, 5);
      f.insert(f.end(), {'L', 'a', 'y', 'e', 'r'});
    }
    f.push_back(type);
    for (int32_t v : {left, top, left + w, top + h}) Put32(f, static_cast<uint32_t>(v));  // image rectangle
    for (int32_t v : {0, 0, w, h}) Put32(f, static_cast<uint32_t>(v));                    // saved, within it
    f.insert(f.end(), {255, 0, 1, 0, 0});  // opacity, blend mode, visible, protected, link group
    f.insert(f.end(), 32, 0);              // mask rectangles
    f.insert(f.end(), {0, 0, 0});          // mask flags
    Put16(f, 0);                           // blend ranges
    Bytes rest;
    if (v3()) {
      Put16(f, 1);
      Put16(f, static_cast<uint16_t>(channels.size()));
    } else {
      Put32(rest, 8);
      Put16(rest, 1);
      Put16(rest, static_cast<uint16_t>(channels.size()));
    }
    for (const Bytes& c : channels) rest.insert(rest.end(), c.begin(), c.end());
    return Block(4, f, rest);
  }

  Bytes LayerBank(const std::vector<Bytes>& layers) const {
    Bytes all;
    for (const Bytes& l : layers) all.insert(all.end(), l.begin(), l.end());
    // The layer bank is only a container: no chunk of its own in any version.
    Bytes b = {'~', 'B', 'K', 0};
    Put16(b, 3);
    if (v3()) Put32(b, 0);
    Put32(b, static_cast<uint32_t>(all.size()));
    return Cat({b, all});
  }
};

Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

TEST(PspReader, ReadsTheFirstRasterLayerOf24BitRunLengthFile) {
  PspFile f;
  // 3 x 2 pixels.  Red:   130 250 = run of 2 x 250, then 4 literal bytes.
  //                Green: 134 7 = run of 6 x 7.   Blue: 6 literal bytes.
  const Bytes red = {130, 250, 4, 1, 2, 3, 4};
  const Bytes green = {134, 7};
  const Bytes blue = {6, 10, 20, 30, 40, 50, 60};
  const Bytes vectorLayer = f.Layer(3, 0, 0, 3, 2, {f.Channel(0, 1, {134, 99}), f.Channel(0, 2, {134, 99}),
                                                    f.Channel(0, 3, {134, 99})});
  const Bytes raster = f.Layer(1, 0, 0, 3, 2, {f.Channel(0, 1, red), f.Channel(0, 2, green), f.Channel(0, 3, blue)});
  const Bytes second = f.Layer(1, 0, 0, 3, 2, {f.Channel(0, 1, {134, 1}), f.Channel(0, 2, {134, 1}),
                                               f.Channel(0, 3, {134, 1})});
  const Bytes file = Cat({f.Header(), f.Attributes(3, 2, 1, 24, false), f.LayerBank({vectorLayer, raster, second})});
  const Bitmap b = ReadPsp(file);
  ASSERT_EQ(b.layout(), PixelLayout::Bits24);
  ASSERT_EQ(b.width(), 3);
  ASSERT_EQ(b.height(), 2);
  const Rgb expected[2][3] = {{{250, 7, 10}, {250, 7, 20}, {1, 7, 30}}, {{2, 7, 40}, {3, 7, 50}, {4, 7, 60}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST(PspReader, FourChannelsGive32BitsWithTheTransparencyMask) {
  PspFile f;
  const Bytes raw = {1, 2};  // 2 x 1, uncompressed rows padded to 4 bytes
  const Bytes padded = {1, 2, 0, 0};
  const Bytes file = Cat({f.Header(), f.Attributes(2, 1, 0, 24, false),
                          f.LayerBank({f.Layer(1, 0, 0, 2, 1,
                                               {f.Channel(0, 1, padded), f.Channel(0, 2, {3, 4, 0, 0}),
                                                f.Channel(0, 3, {5, 6, 0, 0}), f.Channel(1, 0, {128, 255, 0, 0})})})});
  const Bitmap b = ReadPsp(file);
  ASSERT_EQ(b.layout(), PixelLayout::Bits32);
  EXPECT_TRUE(b.hasAlpha());
  EXPECT_EQ(b.pixel(0, 0), (Rgb{1, 3, 5}));
  EXPECT_EQ(b.pixel(1, 0), (Rgb{2, 4, 6}));
  EXPECT_EQ(b.row(0)[3], 128);
  EXPECT_EQ(b.row(0)[7], 255);
}

TEST(PspReader, ReadsPaletteAndGreyLayersOfEveryDepth) {
  const std::vector<Rgb> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
  struct Case {
    uint16_t major, compression, depth;
    bool grey;
    Bytes channel;  // 5 x 2 pixels
    PixelLayout layout;
    int indices[2][5];
  };
  const Case cases[] = {
      // Version 6, 8 bits, deflate: rows of 5 bytes, not padded.
      {6, 2, 8, false, Deflate({0, 1, 2, 3, 4, 4, 3, 2, 1, 0}), PixelLayout::Bits8, {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}}},
      // Version 3, 4 bits, uncompressed: rows of 3 bytes padded to 4.
      {3, 0, 4, false, {0x01, 0x23, 0x40, 0, 0x43, 0x21, 0x00, 0}, PixelLayout::Bits4,
       {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}}},
      // Version 3, 1 bit grey, run-length: 1 byte per row.
      {3, 1, 1, true, {2, 0xA8, 0x50}, PixelLayout::Bits1, {{1, 0, 1, 0, 1}, {0, 1, 0, 1, 0}}},
      // Version 5, 8 bits grey, uncompressed, rows padded to 8.
      {5, 0, 8, true, {0, 50, 100, 150, 255, 0, 0, 0, 255, 150, 100, 50, 0, 0, 0, 0}, PixelLayout::Bits8,
       {{0, 50, 100, 150, 255}, {255, 150, 100, 50, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.major << " depth " << c.depth);
    PspFile f;
    f.major = c.major;
    const Bytes file = Cat({f.Header(), f.Attributes(5, 2, c.compression, c.depth, c.grey), f.Palette(colours),
                            f.LayerBank({f.Layer(0 + (c.major > 3), 0, 0, 5, 2, {f.Channel(0, 0, c.channel)})})});
    const Bitmap b = ReadPsp(file);
    ASSERT_EQ(b.layout(), c.layout);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(b.index(x, y), c.indices[y][x]) << x << "," << y;
        const int i = c.indices[y][x];
        const Rgb want = c.grey ? (c.depth == 1 ? Rgb{uint8_t(i * 255), uint8_t(i * 255), uint8_t(i * 255)}
                                                : Rgb{uint8_t(i), uint8_t(i), uint8_t(i)})
                                : colours[static_cast<size_t>(i)];
        EXPECT_EQ(b.pixel(x, y), want) << x << "," << y;
      }
  }
}

TEST(PspReader, PlacesALayerSmallerThanTheCanvasAtItsRectangle) {
  PspFile f;
  const Bytes file = Cat({f.Header(), f.Attributes(4, 3, 0, 24, false),
                          f.LayerBank({f.Layer(1, 2, 1, 1, 1,
                                               {f.Channel(0, 1, {200, 0, 0, 0}), f.Channel(0, 2, {100, 0, 0, 0}),
                                                f.Channel(0, 3, {50, 0, 0, 0})})})});
  const Bitmap b = ReadPsp(file);
  ASSERT_EQ(b.width(), 4);
  ASSERT_EQ(b.height(), 3);
  EXPECT_EQ(b.pixel(2, 1), (Rgb{200, 100, 50}));
  EXPECT_EQ(b.pixel(1, 1), (Rgb{0, 0, 0}));
  EXPECT_EQ(b.pixel(3, 2), (Rgb{0, 0, 0}));
}

TEST(PspReader, RefusesOtherFilesDepthsAndDamage) {
  PspFile f;
  const Bytes good = Cat({f.Header(), f.Attributes(2, 2, 2, 24, false),
                          f.LayerBank({f.Layer(1, 0, 0, 2, 2,
                                               {f.Channel(0, 1, Deflate({1, 2, 3, 4})), f.Channel(0, 2, Deflate({5, 6, 7, 8})),
                                                f.Channel(0, 3, Deflate({9, 10, 11, 12}))})})});
  ASSERT_EQ(ReadPsp(good).pixel(1, 1), (Rgb{4, 8, 12}));

  Bytes lower = good;
  for (size_t i = 0; i < 25; ++i) lower[i] = static_cast<uint8_t>(std::tolower(lower[i]));
  EXPECT_EQ(test::ErrorOf(ReadPsp, lower), "");  // the signature's letter case is ignored

  Bytes other = good;
  other[0] = 'Q';
  EXPECT_EQ(test::ErrorOf(ReadPsp, other), kInvalid);
  Bytes v2 = good;
  v2[32] = 2;
  EXPECT_EQ(test::ErrorOf(ReadPsp, v2), kInvalid);
  EXPECT_EQ(test::ErrorOf(ReadPsp, Cat({f.Header(), f.Attributes(2, 2, 0, 16, false)})), kColour);
  EXPECT_EQ(test::ErrorOf(ReadPsp, Cat({f.Header(), f.Attributes(2, 2, 0, 48, false)})), kColour);
  EXPECT_EQ(test::ErrorOf(ReadPsp, Cat({f.Header(), f.Attributes(2, 2, 0, 24, false)})), kInvalid);  // no layer
  EXPECT_EQ(test::ErrorOf(ReadPsp, Cat({f.Header(), f.Attributes(0x7FFFFFFF, 0x7FFFFFFF, 0, 24, false)})), kInvalid);
  // A layer whose rectangle promises far more pixels than its channels hold.
  EXPECT_EQ(test::ErrorOf(ReadPsp, Cat({f.Header(), f.Attributes(2, 2, 1, 24, false),
                         f.LayerBank({f.Layer(1, 0, 0, 40000, 40000, {f.Channel(0, 1, {255, 1}), f.Channel(0, 2, {255, 1}),
                                                                      f.Channel(0, 3, {255, 1})})})})),
            kInvalid);

  // An empty layer rectangle, however many rows it claims (found by fuzzing: it ran for minutes).
  EXPECT_EQ(test::ErrorOf(ReadPsp, Cat({f.Header(), f.Attributes(2, 2, 0, 24, false),
                         f.LayerBank({f.Layer(1, 0, 0, 0, 0x7FFFFFFF, {f.Channel(0, 1, {}), f.Channel(0, 2, {}),
                                                                       f.Channel(0, 3, {})})})})),
            kInvalid);

  for (size_t len = 0; len < good.size(); ++len) {
    const std::string err = test::ErrorOf(ReadPsp, std::span(good.data(), len));
    EXPECT_EQ(err, kInvalid) << len;
  }
  for (size_t at = 36; at < good.size(); ++at) {
    for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, uint8_t(good[at] ^ 0x80)}) {
      Bytes damaged = good;
      damaged[at] = v;
      const std::string err = test::ErrorOf(ReadPsp, damaged);
      EXPECT_TRUE(err.empty() || err == kInvalid || err == kColour) << at << ": " << err;
    }
  }
}

TEST(PspReader, PublicSampleIsAWhite8x8Layer) {
  DRAVONEL_REQUIRE_TESTDATA("psp/exiftool-sample.psp");
  // No independent PSP decoder is at hand.  By the published layout this file
  // (version 10) has an 8 x 8, 24-bit, deflate-compressed "Background" raster
  // layer whose three channels each inflate to 64 bytes of 255.
  const Bitmap b = ReadPsp(test::ReadFileBytes(test::TestDataDir() / "psp" / "exiftool-sample.psp"));
  ASSERT_EQ(b.width(), 8);
  ASSERT_EQ(b.height(), 8);
  EXPECT_EQ(b.layout(), PixelLayout::Bits24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(b.pixel(x, y), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace dravonel
