// The PNG and JPEG readers band by band against the same readers reading the
// whole picture: the same bitmap and warning, or the same refusal.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formats/JpegReader.h"
#include "formats/JpegWriter.h"
#include "formats/PngReader.h"
#include "formats/PngWriter.h"
#include "platform/ImageError.h"
#include "support/InkJpeg.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

using Bytes = std::vector<uint8_t>;

// What a reader made of a file.
struct Outcome {
  Bitmap picture;
  std::string warning;
  std::string error;
};

Outcome WholeOutcome(const std::function<Bitmap(std::string*)>& read) {
  Outcome out;
  try {
    out.picture = read(&out.warning);
  } catch (const ImageError& e) {
    out.error = e.what();
  }
  return out;
}

// Reads the rows `bandRows` at a time and puts them together; nothing when
// the source is not given (the picture is read whole only).
std::optional<Outcome> BandOutcome(const std::function<std::unique_ptr<RowSource>(std::string*)>& open,
                                   int bandRows) {
  Outcome out;
  try {
    std::unique_ptr<RowSource> rows = open(&out.warning);
    if (!rows) return std::nullopt;
    out.picture = rows->MakeBand(rows->height());
    while (rows->rowsRead() < rows->height()) {
      const int top = rows->rowsRead();
      Bitmap band = rows->MakeBand(std::min(bandRows, rows->height() - top));
      rows->Read(band);
      for (int y = 0; y < band.height(); ++y) std::memcpy(out.picture.row(top + y), band.row(y), band.stride());
    }
    rows->Finish();
  } catch (const ImageError& e) {
    out.error = e.what();
  }
  return out;
}

::testing::AssertionResult SameOutcome(const Outcome& whole, const Outcome& banded) {
  if (whole.error != banded.error) {
    return ::testing::AssertionFailure() << "error \"" << banded.error << "\", whole \"" << whole.error << "\"";
  }
  if (!whole.error.empty()) return ::testing::AssertionSuccess();
  if (whole.warning != banded.warning) {
    return ::testing::AssertionFailure() << "warning \"" << banded.warning << "\", whole \"" << whole.warning << "\"";
  }
  return test::SameBitmap(whole.picture, banded.picture);
}

// ---- PNG ----

void PutBe32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void AddChunk(Bytes& png, const char* type, const Bytes& body) {
  PutBe32(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(body.size() + 4))));
}

struct PngKind {
  const char* name;
  int depth, colourType;
  std::vector<std::pair<const char*, Bytes>> extra;  // chunks before the image data
  int interlace = 0;
};

// Random rows with every filter type, the deflate stream cut into IDAT
// chunks of `piece` bytes (an empty one among them), a tEXt chunk after.
Bytes MakePng(const PngKind& kind, int width, int height, uint32_t seed, size_t piece = 61, bool checksum = true) {
  const int channels = kind.colourType == 0 || kind.colourType == 3 ? 1
                       : kind.colourType == 2                       ? 3
                       : kind.colourType == 4                       ? 2
                                                                    : 4;
  // The rows of each interlace pass, or of the picture.
  std::vector<std::pair<int, int>> passes;  // width, height
  if (kind.interlace) {
    for (const auto& [x0, y0, dx, dy] : {std::array{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}) {
      const int pw = width > x0 ? (width - x0 + dx - 1) / dx : 0;
      const int ph = height > y0 ? (height - y0 + dy - 1) / dy : 0;
      if (pw > 0 && ph > 0) passes.emplace_back(pw, ph);
    }
  } else {
    passes.emplace_back(width, height);
  }
  std::mt19937 rng(seed);
  Bytes raw;
  for (const auto& [pw, ph] : passes) {
    const size_t rowBytes = (static_cast<size_t>(pw) * channels * kind.depth + 7) / 8;
    for (int y = 0; y < ph; ++y) {
      raw.push_back(static_cast<uint8_t>(rng() % 5));
      for (size_t i = 0; i < rowBytes; ++i) {
        uint8_t v = static_cast<uint8_t>(rng());
        if (kind.colourType == 3 && kind.depth == 8) v %= 4;  // inside a 4-entry palette
        raw.push_back(v);
      }
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes deflated(size);
  EXPECT_EQ(compress2(deflated.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  deflated.resize(size - (checksum ? 0 : 4));

  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(width));
  PutBe32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(kind.depth), static_cast<uint8_t>(kind.colourType), 0, 0,
                           static_cast<uint8_t>(kind.interlace)});
  AddChunk(png, "IHDR", ihdr);
  for (const auto& [type, body] : kind.extra) AddChunk(png, type, body);
  for (size_t at = 0; at < deflated.size(); at += piece) {
    AddChunk(png, "IDAT", Bytes(deflated.begin() + static_cast<long>(at),
                                deflated.begin() + static_cast<long>(std::min(at + piece, deflated.size()))));
    if (at == 0) AddChunk(png, "IDAT", {});
  }
  AddChunk(png, "tEXt", {'a', 0, 'b'});
  AddChunk(png, "IEND", {});
  return png;
}

Outcome WholePng(const Bytes& png) {
  return WholeOutcome([&](std::string* warning) { return ReadPng(png, {}, warning); });
}
std::optional<Outcome> BandedPng(const Bytes& png, int bandRows) {
  return BandOutcome([&](std::string* warning) { return OpenPngRows(png, {}, warning); }, bandRows);
}

const Bytes kGamma = {0, 0, 0x9C, 0x40};  // 0.4

std::vector<PngKind> RowOrderedPngs() {
  return {
      {"grey 1", 1, 0, {}},
      {"grey 2 with gamma", 2, 0, {{"gAMA", kGamma}}},
      {"grey 4 keyed", 4, 0, {{"tRNS", {0, 5}}}},
      {"grey 8 keyed with gamma", 8, 0, {{"gAMA", kGamma}, {"tRNS", {0, 77}}}},
      {"grey 16 keyed with gamma", 16, 0, {{"gAMA", kGamma}, {"tRNS", {0x12, 0x34}}}},
      {"RGB 8 keyed with gamma", 8, 2, {{"gAMA", kGamma}, {"tRNS", {0, 10, 0, 20, 0, 30}}}},
      {"RGB 16 keyed", 16, 2, {{"tRNS", {1, 2, 3, 4, 5, 6}}}},
      {"palette 2 with transparent entries", 2, 3, {{"PLTE", {9, 9, 9, 9, 9, 9, 200, 0, 0, 0, 0, 255}}, {"tRNS", {255, 0, 255, 0}}}},
      {"palette 8", 8, 3, {{"PLTE", {1, 2, 3, 40, 50, 60, 70, 80, 90, 250, 240, 230}}}},
      {"RGBA 8 with gamma", 8, 6, {{"gAMA", kGamma}}},
      {"RGBA 16", 16, 6, {}},
  };
}

TEST(PngRows, EveryRowOrderedKindGivesReadPngsPicture) {
  uint32_t seed = 1;
  for (const PngKind& kind : RowOrderedPngs()) {
    for (const auto& [width, height] : {std::pair{37, 23}, {1, 9}, {300, 2}}) {
      const Bytes png = MakePng(kind, width, height, ++seed);
      const Outcome whole = WholePng(png);
      ASSERT_EQ(whole.error, "") << kind.name;
      for (int band : {1, 4, 23, 100}) {
        const std::optional<Outcome> banded = BandedPng(png, band);
        ASSERT_TRUE(banded) << kind.name;
        EXPECT_TRUE(SameOutcome(whole, *banded)) << kind.name << " " << width << "x" << height << " band " << band;
      }
    }
  }
  // Pictures of our own writer: palette with a mark, alpha.
  Bitmap marked(40, 30, PixelLayout::Bits8);
  std::mt19937 rng(5);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) marked.setIndex(x, y, static_cast<int>(rng() % 256));
  }
  marked.setTransparent(true, marked.palette()[17]);
  Bitmap alpha(40, 30, PixelLayout::Bits32);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 160; ++x) alpha.row(y)[x] = static_cast<uint8_t>(rng());
  }
  for (const Bytes& png : {EncodePng(marked, 6), EncodePng(alpha, 6, true)}) {
    EXPECT_TRUE(SameOutcome(WholePng(png), BandedPng(png, 7).value()));
  }
}

TEST(PngRows, PicturesWhoseLayoutNeedsEveryPixelAreReadWhole) {
  const PngKind whole[] = {
      {"interlaced", 8, 2, {}, 1},
      {"grey with alpha", 8, 4, {}},
      {"palette with partly transparent entries", 8, 3, {{"PLTE", Bytes(12, 7)}, {"tRNS", {255, 128}}}},
  };
  for (const PngKind& kind : whole) {
    const Bytes png = MakePng(kind, 20, 10, 3);
    EXPECT_EQ(WholePng(png).error, "") << kind.name;
    EXPECT_FALSE(BandedPng(png, 4)) << kind.name;
  }
}

// Cut anywhere, damaged anywhere: the band reader refuses with ReadPng's
// text, or keeps the picture with ReadPng's warning.
TEST(PngRows, DamagedFilesGiveReadPngsOutcome) {
  const PngKind rgb = RowOrderedPngs()[5];
  const Bytes png = MakePng(rgb, 31, 17, 9, 97);
  for (size_t size = 0; size <= png.size(); ++size) {
    const Bytes cut(png.begin(), png.begin() + static_cast<long>(size));
    const std::optional<Outcome> banded = BandedPng(cut, 3);
    ASSERT_TRUE(banded) << size;
    EXPECT_TRUE(SameOutcome(WholePng(cut), *banded)) << "cut to " << size;
  }
  for (size_t at = 8; at < png.size(); at += 5) {
    Bytes damaged = png;
    damaged[at] ^= 0x20;
    const std::optional<Outcome> banded = BandedPng(damaged, 3);
    if (banded) {
      EXPECT_TRUE(SameOutcome(WholePng(damaged), *banded)) << "byte " << at;
    }
  }
  // A stream without its checksum: whole, with the warning.
  const Bytes unended = MakePng(rgb, 31, 17, 9, 97, false);
  const Outcome whole = WholePng(unended);
  EXPECT_EQ(whole.error, "");
  EXPECT_NE(whole.warning, "");
  EXPECT_TRUE(SameOutcome(whole, BandedPng(unended, 5).value()));
}

TEST(PngRows, BandsMustFollowEachOther) {
  const Bytes png = MakePng(RowOrderedPngs()[5], 10, 10, 4);
  std::unique_ptr<RowSource> rows = OpenPngRows(png);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->width(), 10);
  EXPECT_EQ(rows->height(), 10);
  Bitmap tooTall = rows->MakeBand(11);
  EXPECT_THROW(rows->Read(tooTall), std::invalid_argument);
  Bitmap band = rows->MakeBand(4);
  rows->Read(band);
  EXPECT_THROW(rows->Finish(), std::logic_error);
}

// ---- JPEG ----

Bitmap Smooth(int width, int height) {
  Bitmap b(width, height, PixelLayout::Bits24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x * y)});
    }
  }
  return b;
}

// Keeps the ink as it is stored, so that a wrong converter or row shows.
class RawInk final : public CmykRowConverter {
 public:
  void ConvertRow(const uint8_t* cmyk, uint8_t* bgr, int width) const override {
    for (int x = 0; x < width; ++x) {
      bgr[3 * x] = cmyk[4 * x], bgr[3 * x + 1] = cmyk[4 * x + 1], bgr[3 * x + 2] = cmyk[4 * x + 3];
    }
  }
};

Outcome WholeJpeg(const Bytes& jpeg, const CmykConverterFactory& ink = {}) {
  return WholeOutcome([&](std::string* warning) { return ReadJpeg(jpeg, {}, ink, warning); });
}
std::optional<Outcome> BandedJpeg(const Bytes& jpeg, int bandRows, const CmykConverterFactory& ink = {}) {
  return BandOutcome([&](std::string* warning) { return OpenJpegRows(jpeg, {}, ink, warning); }, bandRows);
}

TEST(JpegRows, EveryKindGivesReadJpegsPicture) {
  const Bitmap picture = Smooth(53, 37);
  const CmykConverterFactory rawInk = [](bool) { return std::make_unique<RawInk>(); };
  const struct {
    const char* name;
    Bytes jpeg;
    CmykConverterFactory ink;
  } cases[] = {
      {"colour", EncodeJpeg(picture, 80), {}},
      {"grey, dithered", test::WriteJpegWith(picture, true, false, 0), {}},
      {"progressive", test::WriteJpegWith(picture, false, true, 0), {}},
      {"restart intervals", test::WriteJpegWith(picture, false, false, 1), {}},
      {"CMYK", test::WriteInkJpeg(test::AdobeInkFor(picture), 53, 37, false), {}},
      {"YCCK through a converter", test::WriteInkJpeg(test::AdobeInkFor(picture), 53, 37, true), rawInk},
  };
  for (const auto& c : cases) {
    const Outcome whole = WholeJpeg(c.jpeg, c.ink);
    ASSERT_EQ(whole.error, "") << c.name;
    for (int band : {1, 5, 16, 37}) {
      EXPECT_TRUE(SameOutcome(whole, BandedJpeg(c.jpeg, band, c.ink).value())) << c.name << " band " << band;
    }
  }
}

// A file cut short keeps its top and libjpeg's filler below, with the same
// warning; a damaged one fails alike.
TEST(JpegRows, DamagedFilesGiveReadJpegsOutcome) {
  const Bitmap picture = Smooth(64, 48);
  for (const Bytes& jpeg : {EncodeJpeg(picture, 90), test::WriteJpegWith(picture, false, true, 0)}) {
    for (size_t size = 0; size < jpeg.size(); size += 53) {
      const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<long>(size));
      EXPECT_TRUE(SameOutcome(WholeJpeg(cut), BandedJpeg(cut, 7).value())) << "cut to " << size;
    }
    Bytes damaged = jpeg;
    for (size_t at = jpeg.size() / 2; at < jpeg.size() / 2 + 40; ++at) damaged[at] = 0x5A;
    EXPECT_TRUE(SameOutcome(WholeJpeg(damaged), BandedJpeg(damaged, 7).value()));
  }
}

}  // namespace
}  // namespace dravonel
