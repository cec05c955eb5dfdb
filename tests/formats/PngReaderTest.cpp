#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "formats/PngReader.h"
#include "formats/PngWriter.h"
#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

using test::fs::path;

// --- building PNG files in memory -------------------------------------------

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void AddChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  PutBe32(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(body.size() + 4))));
}

std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0, int compression = 0) {
  std::vector<uint8_t> b;
  PutBe32(b, w);
  PutBe32(b, h);
  b.insert(b.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType), static_cast<uint8_t>(compression),
                     0, static_cast<uint8_t>(interlace)});
  return b;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

struct Chunk {
  const char* type;
  std::vector<uint8_t> body;
};

// Signature, IHDR, the extra chunks, one IDAT holding `raw` (filtered rows), IEND.
std::vector<uint8_t> MakePng(const std::vector<uint8_t>& ihdr, const std::vector<Chunk>& before,
                             const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(png, "IHDR", ihdr);
  for (const Chunk& c : before) AddChunk(png, c.type, c.body);
  AddChunk(png, "IDAT", Deflate(raw));
  AddChunk(png, "IEND", {});
  return png;
}

// A 2 x 2 RGB 8-bit picture, rows with filter 0.
std::vector<uint8_t> SmallRgbRows() { return {0, 255, 0, 255, 10, 20, 30, 0, 1, 2, 3, 255, 0, 255}; }

// --- reference decoding -----------------------------------------------------

uint32_t Be32At(const std::vector<uint8_t>& b, size_t pos) {
  return (uint32_t{b[pos]} << 24) | (uint32_t{b[pos + 1]} << 16) | (uint32_t{b[pos + 2]} << 8) | b[pos + 3];
}

// The file without its chunks of one type (CRCs of the rest stay valid).
std::vector<uint8_t> WithoutChunk(const std::vector<uint8_t>& png, const char* type) {
  std::vector<uint8_t> out(png.begin(), png.begin() + 8);
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const size_t next = pos + 12 + Be32At(png, pos);
    if (std::memcmp(&png[pos + 4], type, 4) != 0) out.insert(out.end(), png.begin() + pos, png.begin() + next);
    pos = next;
  }
  return out;
}

bool HasChunk(const std::vector<uint8_t>& png, const char* type) {
  for (size_t pos = 8; pos + 12 <= png.size(); pos += 12 + Be32At(png, pos)) {
    if (std::memcmp(&png[pos + 4], type, 4) == 0) return true;
  }
  return false;
}

// gAMA / 100000, or 0 without a gAMA chunk.
double FileGamma(const std::vector<uint8_t>& png) {
  for (size_t pos = 8; pos + 12 <= png.size(); pos += 12 + Be32At(png, pos)) {
    if (std::memcmp(&png[pos + 4], "gAMA", 4) == 0) return Be32At(png, pos + 8) / 100000.0;
  }
  return 0;
}

// Raw samples as libpng gives them (through netpbm's pngtopam, alpha left
// out), then reduced to 8 bits as documented: 16-bit samples keep their high
// byte, lower depths are scaled to 0..255, and with a file gamma g every
// sample v of maxval m becomes 255 * (v / m) ^ (1 / (g * 2.2)), rounded.
Bitmap ReferenceDecode(const std::vector<uint8_t>& png) {
  test::TempDir tmp;
  // pngtopam shifts samples down to the sBIT depth; the reader ignores sBIT.
  test::WriteFileBytes(tmp / "in.png", WithoutChunk(png, "sBIT"));
  const std::string pnm = test::CommandOutput("pngtopam " + test::ShellQuote((tmp / "in.png").string()) + " 2>/dev/null");
  std::istringstream in(pnm);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h;
  if (magic == "P4") {  // 1-bit: packed rows, 1 is black
    in.get();
    Bitmap out(w, h, PixelLayout::Bits24);
    for (int y = 0; y < h; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>((w + 7) / 8));
      in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
      for (int x = 0; x < w; ++x) {
        const uint8_t v = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
        out.setPixel(x, y, Rgb{v, v, v});
      }
    }
    if (!in) throw std::runtime_error("short output from pngtopam");  // black and white: gamma has no effect
    return out;
  }
  in >> maxval;
  in.get();
  if ((magic != "P5" && magic != "P6") || maxval <= 0) throw std::runtime_error("pngtopam failed: " + pnm.substr(0, 20));
  const int channels = magic == "P6" ? 3 : 1, bytes = maxval > 255 ? 2 : 1;
  const double gamma = FileGamma(png);
  auto map = [&](int v) -> uint8_t {
    if (gamma > 0) return static_cast<uint8_t>(std::nearbyint(255.0 * std::pow(double(v) / maxval, 1.0 / (gamma * 2.2))));
    if (maxval == 65535) return static_cast<uint8_t>(v >> 8);
    return static_cast<uint8_t>(v * 255 / maxval);
  };
  Bitmap out(w, h, PixelLayout::Bits24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int s[3];
      for (int c = 0; c < channels; ++c) {
        s[c] = in.get();
        if (bytes == 2) s[c] = (s[c] << 8) | in.get();
      }
      if (channels == 1) s[1] = s[2] = s[0];
      out.setPixel(x, y, Rgb{map(s[0]), map(s[1]), map(s[2])});
    }
  }
  if (!in) throw std::runtime_error("short output from pngtopam");
  return out;
}

TEST(PngReaderSuite, EveryValidFileDecodesAsLibpngDoes) {
  DRAVONEL_REQUIRE_TESTDATA("pngsuite/png");
  DRAVONEL_REQUIRE_COMMAND("pngtopam");
  int checked = 0;
  for (const auto& entry : test::fs::directory_iterator(test::TestDataDir() / "pngsuite/png")) {
    const path file = entry.path();
    const std::string name = file.filename().string();
    if (file.extension() != ".png" || name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
    Bitmap actual;
    try {
      actual = ReadPng(bytes);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    // With gamma, allow for the last digit of rounding; with tRNS, for the
    // level that keeps other pixels off the transparent colour.
    Bitmap expected;
    try {
      expected = ReferenceDecode(bytes);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_TRUE(test::SamePixels(expected, actual, FileGamma(bytes) > 0 || HasChunk(bytes, "tRNS") ? 1 : 0));
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(PngReaderSuite, EveryDamagedFileIsRefused) {
  DRAVONEL_REQUIRE_TESTDATA("pngsuite/png");
  const std::vector<std::string> texts = {
      "Cannot load image. Invalid or unexpected PNG image format.",
      "Cannot load image. The compression scheme is not supported for PNG files.",
      "Cannot load image. Palette in PNG file is invalid.",
      "Invalid color format in PNG file.",
      "Cannot load PNG image. Unexpected but critical chunk detected.",
      "Cannot load image. CRC error found in PNG file.",
      "Cannot load image. Compression error found in PNG file.",
      "Cannot load image. Extra compressed data found in PNG file.",
  };
  int checked = 0;
  for (const auto& entry : test::fs::directory_iterator(test::TestDataDir() / "pngsuite/png")) {
    const std::string name = entry.path().filename().string();
    if (name[0] != 'x') continue;
    const std::string error = test::ErrorOf(ReadPng, test::ReadFileBytes(entry.path()));
    EXPECT_NE(std::find(texts.begin(), texts.end(), error), texts.end()) << name << ": " << error;
    std::cout << name << ": " << error << "\n";
    ++checked;
  }
  EXPECT_GT(checked, 10);
}


// --- files built here ------------------------------------------------------

const char kFormatError[] = "Cannot load image. Invalid or unexpected PNG image format.";
const char kCompressionError[] = "Cannot load image. Compression error found in PNG file.";

TEST(PngReader, DamagedFilesFailWithTheirTexts) {
  const std::vector<uint8_t> rows = SmallRgbRows();
  const std::vector<uint8_t> good = MakePng(Ihdr(2, 2, 8, 2), {}, rows);
  ASSERT_EQ(test::ErrorOf(ReadPng, good), "");

  std::vector<uint8_t> badCrc = good;
  badCrc[good.size() - 20] ^= 1;  // inside the IDAT data
  std::vector<uint8_t> badSignature = good;
  badSignature[1] = 'p';
  std::vector<uint8_t> badZlib = MakePng(Ihdr(2, 2, 8, 2), {}, rows);
  {
    // Damage the deflate data, then repair the chunk's CRC so the damage reaches the decompressor.
    const size_t idat = 8 + 25 + 8;
    const uint32_t len = Be32At(badZlib, idat - 8);
    badZlib[idat + 2] ^= 0xFF;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &badZlib[idat - 4], len + 4));
    for (int k = 0; k < 4; ++k) badZlib[idat + len + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  }
  std::vector<uint8_t> extraRows = rows;
  extraRows.insert(extraRows.end(), {0, 1, 2, 3, 4, 5, 6});  // a third row that IHDR does not declare
  std::vector<uint8_t> trailingIdat = good;
  {
    std::vector<uint8_t> tail(trailingIdat.end() - 12, trailingIdat.end());
    trailingIdat.resize(trailingIdat.size() - 12);
    AddChunk(trailingIdat, "IDAT", {1, 2, 3});
    trailingIdat.insert(trailingIdat.end(), tail.begin(), tail.end());
  }
  std::vector<uint8_t> noIdat = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(noIdat, "IHDR", Ihdr(2, 2, 8, 2));
  AddChunk(noIdat, "IEND", {});
  std::vector<uint8_t> firstNotIhdr = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(firstNotIhdr, "gAMA", {0, 0, 0xB1, 0x8F});
  AddChunk(firstNotIhdr, "IHDR", Ihdr(2, 2, 8, 2));

  using enum ImageErrorKind;
  const struct {
    const char* name;
    std::vector<uint8_t> png;
    std::string error;
    ImageErrorKind kind;
  } cases[] = {
      {"empty", {}, kFormatError, Truncated},
      {"bad signature", badSignature, kFormatError, Corrupt},
      {"first chunk not IHDR", firstNotIhdr, kFormatError, Corrupt},
      {"zero width", MakePng(Ihdr(0, 2, 8, 2), {}, rows), kFormatError, Corrupt},
      {"interlace method 2", MakePng(Ihdr(2, 2, 8, 2, 2), {}, rows), kFormatError, Corrupt},
      {"compression method 1", MakePng(Ihdr(2, 2, 8, 2, 0, 1), {}, rows),
       "Cannot load image. The compression scheme is not supported for PNG files.", Unsupported},
      {"colour type 1", MakePng(Ihdr(2, 2, 8, 1), {}, rows), "Invalid color format in PNG file.", Unsupported},
      {"RGB of 4 bits", MakePng(Ihdr(2, 2, 4, 2), {}, rows), "Invalid color format in PNG file.", Unsupported},
      {"palette of 16 bits", MakePng(Ihdr(2, 2, 16, 3), {}, rows), "Invalid color format in PNG file.", Unsupported},
      {"PLTE of 7 bytes", MakePng(Ihdr(2, 2, 8, 2), {{"PLTE", {1, 2, 3, 4, 5, 6, 7}}}, rows),
       "Cannot load image. Palette in PNG file is invalid.", Corrupt},
      {"palette picture without PLTE", MakePng(Ihdr(2, 2, 8, 3), {}, {0, 0, 0, 0, 0, 0}),
       "Cannot load image. Palette in PNG file is invalid.", Corrupt},
      {"unknown critical chunk", MakePng(Ihdr(2, 2, 8, 2), {{"ABCD", {1}}}, rows),
       "Cannot load PNG image. Unexpected but critical chunk detected.", Unsupported},
      {"bad CRC", badCrc, "Cannot load image. CRC error found in PNG file.", Corrupt},
      {"damaged deflate data", badZlib, kCompressionError, Corrupt},
      {"rows missing", MakePng(Ihdr(2, 3, 8, 2), {}, rows), kCompressionError, Truncated},
      {"no IDAT", noIdat, kCompressionError, Truncated},
      {"chunk cut short", std::vector<uint8_t>(good.begin(), good.end() - 20), kFormatError, Truncated},
      {"unknown filter type", MakePng(Ihdr(2, 2, 8, 2), {}, {5, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6}),
       kCompressionError, Corrupt},
      {"more rows than declared", MakePng(Ihdr(2, 2, 8, 2), {}, extraRows),
       "Cannot load image. Extra compressed data found in PNG file.", Corrupt},
      {"IDAT after the end of the stream", trailingIdat, "Cannot load image. Extra compressed data found in PNG file.",
       Corrupt},
  };
  for (const auto& c : cases) {
    ImageErrorKind kind{};
    EXPECT_EQ(test::ErrorOf(ReadPng, c.png, &kind), c.error) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }

  // Ancillary chunks we do not know are skipped.
  EXPECT_EQ(test::ErrorOf(ReadPng, MakePng(Ihdr(2, 2, 8, 2), {{"abCD", {1, 2}}}, rows)), "");
}

TEST(PngReader, EveryTruncationFailsWithAReaderError) {
  // Interlaced 16-bit RGBA of some size, so truncations fall everywhere.
  std::vector<uint8_t> raw;
  const int w = 13, h = 11;
  for (const auto& pass : std::vector<std::array<int, 4>>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}) {
    const int pw = w > pass[0] ? (w - pass[0] + pass[2] - 1) / pass[2] : 0;
    const int ph = h > pass[1] ? (h - pass[1] + pass[3] - 1) / pass[3] : 0;
    for (int y = 0; pw > 0 && y < ph; ++y) {
      raw.push_back(static_cast<uint8_t>(y % 5));
      for (int i = 0; i < pw * 8; ++i) raw.push_back(static_cast<uint8_t>(i * 31 + y));
    }
  }
  const std::vector<uint8_t> png = MakePng(Ihdr(w, h, 16, 6, 1), {}, raw);
  ASSERT_EQ(test::ErrorOf(ReadPng, png), "");
  const size_t iend = png.size() - 12;
  for (size_t size = 0; size < png.size(); ++size) {
    const std::string error = test::ErrorOf(ReadPng, std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(size)));
    if (size == iend) {
      EXPECT_EQ(error, "");  // only IEND lost: the picture is complete, the file is not
      std::string warning;
      ReadPng(std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(size)), {}, &warning);
      EXPECT_EQ(warning, "PNG file ends without its IEND chunk.");
    } else {
      EXPECT_TRUE(error == kFormatError || error == kCompressionError) << size << ": " << error;
    }
  }
}

TEST(PngReader, HugeDeclaredSizesFailBeforeAllocating) {
  const std::vector<uint8_t> tinyRows = {0, 0, 0, 0};
  using enum ImageErrorKind;
  const struct {
    const char* name;
    std::vector<uint8_t> png;
    std::string error;
    ImageErrorKind kind;
  } cases[] = {
      {"100000 x 100000 RGB", MakePng(Ihdr(100000, 100000, 8, 2), {}, tinyRows), kFormatError, TooLarge},
      {"2^31-1 x 1 grey", MakePng(Ihdr(0x7FFFFFFF, 1, 8, 0), {}, tinyRows), kFormatError, TooLarge},
      {"2^31 x 1 grey", MakePng(Ihdr(0x80000000u, 1, 8, 0), {}, tinyRows), kFormatError, Corrupt},
      // 1.6 GB of grey is 4.8 GB in the pipeline's 24-bit working layout.
      {"40000 x 40000 grey", MakePng(Ihdr(40000, 40000, 8, 0), {}, tinyRows), kFormatError, TooLarge},
      {"30000 x 30000 1-bit grey", MakePng(Ihdr(30000, 30000, 1, 0), {}, tinyRows), kFormatError, TooLarge},
      // Fits the limit, but a few bytes of deflate data cannot hold 1.2 GB.
      {"20000 x 20000 grey", MakePng(Ihdr(20000, 20000, 8, 0), {}, tinyRows), kCompressionError, Truncated},
      {"26000 x 26000 palette", MakePng(Ihdr(26000, 26000, 8, 3), {{"PLTE", {0, 0, 0}}}, tinyRows), kCompressionError,
       Truncated},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    ImageErrorKind kind{};
    EXPECT_EQ(test::ErrorOf(ReadPng, c.png, &kind), c.error) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    std::cout << c.name << ": refused after "
              << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() << " ms\n";
  }
}

TEST(PngReader, CallersLimitsApply) {
  DecodeLimits tight;
  tight.maxPictureBytes = 100;  // a 2 x 2 picture is 16 bytes in 24 bits, a 7 x 7 one 168
  EXPECT_NO_THROW(ReadPng(MakePng(Ihdr(2, 2, 8, 2), {}, SmallRgbRows()), tight));
  const std::vector<uint8_t> rows(7 * 2, 0);
  try {
    ReadPng(MakePng(Ihdr(7, 7, 1, 0), {}, rows), tight);
    ADD_FAILURE() << "decoded past the limits";
  } catch (const ImageError& e) {
    EXPECT_EQ(e.kind(), ImageErrorKind::TooLarge);
    EXPECT_STREQ(e.what(), kFormatError);
  }
}

// Which pixels libvips, an independent decoder, leaves fully transparent.
// With tRNS it adds an alpha band after the grey or the three colour bands,
// as grey and RGB files with alpha have.
std::vector<bool> TransparentByVips(const std::vector<uint8_t>& png) {
  const size_t pixels = size_t{Be32At(png, 16)} * Be32At(png, 20);
  const bool alphaType = png[25] == 4 || png[25] == 6;
  if (!alphaType && !HasChunk(png, "tRNS")) return std::vector<bool>(pixels, false);
  test::TempDir tmp;
  const std::string in = (tmp / "in.png").string(), csv = (tmp / "alpha.csv").string();
  test::WriteFileBytes(in, png);
  const int alphaBand = png[25] == 0 || png[25] == 4 ? 1 : 3;
  if (test::RunCommand("vips extract_band " + test::ShellQuote(in) + " " + test::ShellQuote(csv) + " " +
                       std::to_string(alphaBand) + " 2>/dev/null") != 0)
    throw std::runtime_error("vips gives no alpha band");
  const std::vector<uint8_t> text = test::ReadFileBytes(csv);
  std::istringstream values(std::string(text.begin(), text.end()));
  std::vector<bool> out;
  for (double v; values >> v;) out.push_back(v == 0);
  if (out.size() != pixels) throw std::runtime_error("short alpha band from vips");
  return out;
}

// Which pixels the picture's transparency mark, or its alpha channel, makes
// fully transparent.
std::vector<bool> MarkedPixels(const Bitmap& b) {
  std::vector<bool> out;
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      const bool alpha = b.layout() == PixelLayout::Bits32 && b.row(y)[4 * x + 3] == 0;
      out.push_back(alpha || (b.transparent() && b.pixel(x, y) == b.transparentColour()));
    }
  }
  return out;
}

// 16-bit samples, big-endian, each row led by filter byte 0.
std::vector<uint8_t> Rows16(const std::vector<std::vector<uint16_t>>& rows) {
  std::vector<uint8_t> raw;
  for (const auto& row : rows) {
    raw.push_back(0);
    for (uint16_t v : row) raw.insert(raw.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
  return raw;
}

// 16-bit grey samples of a w x h picture (row by row) as Adam7 pass rows.
std::vector<uint8_t> Interlaced16(int w, int h, const std::vector<uint16_t>& samples) {
  const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<std::vector<uint16_t>> rows;
  for (const auto& p : passes) {
    for (int y = p[1]; y < h; y += p[3]) {
      std::vector<uint16_t> row;
      for (int x = p[0]; x < w; x += p[2]) row.push_back(samples[static_cast<size_t>(y * w + x)]);
      if (!row.empty()) rows.push_back(row);
    }
  }
  return Rows16(rows);
}

std::vector<uint8_t> Be16Bytes(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> out;
  for (uint16_t v : values) out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  return out;
}

const std::vector<uint8_t> kGamma100000 = {0, 1, 0x86, 0xA0};

struct TransparencyCase {
  const char* name;
  std::vector<uint8_t> png;
  int transparentPixels;
};

// Small files whose keys other pixels come close to: the same high byte, the
// same colour after gamma, the same colour in another palette entry.
std::vector<TransparencyCase> TransparencyCases() {
  // A 16-bit grey picture that uses only the low byte: every sample shares the key's high byte.
  const std::vector<uint8_t> dark16 = Rows16({{0, 1, 2, 0xFF}, {0, 0x80, 0, 3}});
  return {
      {"16-bit grey, key shares its high byte with every pixel", MakePng(Ihdr(4, 2, 16, 0), {{"tRNS", {0, 0}}}, dark16), 3},
      {"16-bit grey, neighbours of the key",
       MakePng(Ihdr(5, 1, 16, 0), {{"tRNS", Be16Bytes({0x8001})}}, Rows16({{0x8001, 0x8000, 0x80FF, 0x7FFF, 0x8101}})), 1},
      {"16-bit grey, white key with gamma",
       MakePng(Ihdr(3, 1, 16, 0), {{"gAMA", kGamma100000}, {"tRNS", Be16Bytes({0xFFFF})}}, Rows16({{0xFFFF, 0xFFF0, 0xFE00}})), 1},
      {"16-bit grey interlaced",
       MakePng(Ihdr(3, 3, 16, 0, 1), {{"tRNS", {0, 5}}}, Interlaced16(3, 3, {5, 5, 6, 4, 5, 9, 5, 4, 7})), 4},
      {"16-bit RGB, key shares its high bytes",
       MakePng(Ihdr(3, 1, 16, 2), {{"tRNS", Be16Bytes({0x1234, 0xABCD, 0xFFFF})}},
               Rows16({{0x1234, 0xABCD, 0xFFFF, 0x1200, 0xAB00, 0xFF00, 0x12FF, 0xABCD, 0xFFFF}})),
       1},
      {"8-bit grey, white key with gamma", MakePng(Ihdr(3, 1, 8, 0), {{"gAMA", kGamma100000}, {"tRNS", {0, 255}}}, {0, 255, 254, 253}), 1},
      {"8-bit RGB, key with gamma",
       MakePng(Ihdr(2, 1, 8, 2), {{"gAMA", kGamma100000}, {"tRNS", {0, 255, 0, 255, 0, 254}}}, {0, 255, 255, 254, 254, 254, 255}), 1},
      {"8-bit RGB key (255, 0, 255)", MakePng(Ihdr(2, 2, 8, 2), {{"tRNS", {0, 255, 0, 0, 0, 255}}}, SmallRgbRows()), 2},
      {"1-bit grey", MakePng(Ihdr(8, 1, 1, 0), {{"tRNS", {0, 1}}}, {0, 0xA0}), 2},
      {"2-bit grey", MakePng(Ihdr(4, 1, 2, 0), {{"tRNS", {0, 2}}}, {0, 0x1B}), 1},
      {"4-bit grey", MakePng(Ihdr(4, 1, 4, 0), {{"tRNS", {0, 3}}}, {0, 0x3F, 0x33}), 3},
      {"palette, one transparent entry", MakePng(Ihdr(3, 1, 8, 3), {{"PLTE", {1, 2, 3, 4, 5, 6}}, {"tRNS", {0}}}, {0, 0, 1, 0}), 2},
      {"palette, two transparent entries and an opaque one of the same colour",
       MakePng(Ihdr(4, 1, 8, 3), {{"PLTE", {9, 9, 9, 1, 2, 3, 4, 5, 6, 1, 2, 3}}, {"tRNS", {255, 0, 0}}}, {0, 0, 1, 2, 3}), 2},
      {"palette with gamma, entries that meet after correction",
       MakePng(Ihdr(2, 1, 2, 3), {{"gAMA", kGamma100000}, {"PLTE", {255, 255, 255, 254, 254, 254}}, {"tRNS", {255, 0}}}, {0, 0x40}), 1},
      {"palette, partly transparent entries only", MakePng(Ihdr(2, 1, 8, 3), {{"PLTE", {1, 2, 3, 4, 5, 6}}, {"tRNS", {128, 1}}}, {0, 0, 1}), 0},
  };
}

// The mark picks out the pixels libvips makes transparent, no more, no fewer,
// and a PNG written from the picture keeps exactly those pixels transparent.
TEST(PngReader, TransparencyMarksWhatVipsMakesTransparent) {
  DRAVONEL_REQUIRE_COMMAND("vips");
  for (const TransparencyCase& c : TransparencyCases()) {
    SCOPED_TRACE(c.name);
    const Bitmap b = ReadPng(c.png);
    const std::vector<bool> expected = TransparentByVips(c.png);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), true), c.transparentPixels);
    EXPECT_EQ(MarkedPixels(b), expected);
    EXPECT_EQ(b.transparent(), c.transparentPixels > 0);
    EXPECT_EQ(TransparentByVips(EncodePng(b, 6)), expected);
  }
  // A key beyond the samples' range matches no pixel (libvips masks it to the
  // low bits and warns; the format does not allow it).
  EXPECT_FALSE(ReadPng(MakePng(Ihdr(2, 1, 4, 0), {{"tRNS", {0, 16}}}, {0, 0x0F})).transparent());
  EXPECT_FALSE(ReadPng(MakePng(Ihdr(1, 1, 8, 2), {{"tRNS", {1, 0, 0, 0, 0, 0}}}, {0, 0, 0, 0})).transparent());
}

TEST(PngReaderSuite, TransparencyMarksWhatVipsMakesTransparent) {
  DRAVONEL_REQUIRE_TESTDATA("pngsuite/png");
  DRAVONEL_REQUIRE_COMMAND("vips");
  int checked = 0;
  for (const auto& entry : test::fs::directory_iterator(test::TestDataDir() / "pngsuite/png")) {
    const std::string name = entry.path().filename().string();
    if (name[0] != 't') continue;  // the transparency group
    SCOPED_TRACE(name);
    const std::vector<uint8_t> png = test::ReadFileBytes(entry.path());
    const Bitmap b = ReadPng(png);
    const std::vector<bool> expected = TransparentByVips(png);
    EXPECT_EQ(MarkedPixels(b), expected);
    EXPECT_EQ(TransparentByVips(EncodePng(b, 6, b.layout() == PixelLayout::Bits32)), expected);
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(PngReader, MarkColours) {
  // The mark carries the colour the keyed pixels have: 16-bit keys by their
  // high byte, gamma-corrected keys corrected.
  Bitmap rgb16 = ReadPng(MakePng(Ihdr(1, 1, 16, 2), {{"tRNS", {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}}},
                                 {0, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}));
  EXPECT_EQ(rgb16.transparentColour(), (Rgb{0x12, 0xAB, 0xFF}));
  EXPECT_EQ(rgb16.pixel(0, 0), rgb16.transparentColour());
  Bitmap grey16 = ReadPng(MakePng(Ihdr(1, 1, 16, 0), {{"tRNS", {0x80, 0x01}}}, {0, 0x80, 0x01}));
  EXPECT_EQ(grey16.transparentColour(), (Rgb{0x80, 0x80, 0x80}));
  Bitmap corrected = ReadPng(MakePng(Ihdr(2, 1, 8, 0), {{"gAMA", {0, 1, 0x86, 0xA0}}, {"tRNS", {0, 77}}}, {0, 77, 200}));
  EXPECT_EQ(corrected.transparentColour(), corrected.pixel(0, 0));
  EXPECT_NE(corrected.transparentColour(), (Rgb{77, 77, 77}));
  // Pixels moved off the key keep a colour one level away.
  const Bitmap dark = ReadPng(MakePng(Ihdr(3, 1, 16, 0), {{"tRNS", {0, 0}}}, Rows16({{0, 0xFF, 0x100}})));
  EXPECT_EQ(dark.pixel(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(dark.pixel(1, 0), (Rgb{1, 1, 1}));
  EXPECT_EQ(dark.pixel(2, 0), (Rgb{1, 1, 1}));
  // Two transparent palette entries take the first one's colour.
  const Bitmap pal = ReadPng(MakePng(Ihdr(3, 1, 8, 3), {{"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"tRNS", {255, 0, 0}}}, {0, 0, 1, 2}));
  EXPECT_EQ(pal.transparentColour(), (Rgb{4, 5, 6}));
  EXPECT_EQ(pal.pixel(2, 0), (Rgb{4, 5, 6}));
  EXPECT_EQ(pal.pixel(0, 0), (Rgb{1, 2, 3}));
}

// Grey pictures with alpha and palettes with partly transparent entries keep
// their alpha as RGBA files do; fully opaque ones stay as they were.  Alpha
// is alpha however much it hides: a fully transparent picture has it too.
TEST(PngReader, GreyAndPaletteAlphaIsKept) {
  const struct {
    const char* name;
    std::vector<uint8_t> png;
    std::vector<uint8_t> grey, alpha;  // per pixel, row by row; empty alpha: no alpha channel
  } cases[] = {
      {"8-bit grey with alpha", MakePng(Ihdr(3, 1, 8, 4), {}, {0, 10, 255, 20, 128, 30, 0}), {10, 20, 30}, {255, 128, 0}},
      {"16-bit grey with alpha", MakePng(Ihdr(3, 1, 16, 4), {}, Rows16({{0x1234, 0xFFFF, 0x5678, 0x80FF, 0x9ABC, 0}})),
       {0x12, 0x56, 0x9A}, {255, 0x80, 0}},
      // 8-bit grey and alpha pairs passed as one 16-bit sample each.
      {"8-bit grey with alpha, interlaced",
       MakePng(Ihdr(3, 3, 8, 4, 1), {}, Interlaced16(3, 3, {0x01FF, 0x0280, 0x0300, 0x0410, 0x05FF, 0x0601, 0x07FF, 0x08FE, 0x09FF})),
       {1, 2, 3, 4, 5, 6, 7, 8, 9}, {255, 128, 0, 16, 255, 1, 255, 254, 255}},
      {"2-bit palette, partly transparent entry",
       MakePng(Ihdr(4, 1, 2, 3), {{"PLTE", {10, 10, 10, 20, 20, 20, 30, 30, 30}}, {"tRNS", {255, 64, 0}}}, {0, 0x18}),
       {10, 20, 30, 10}, {255, 64, 0, 255}},
      {"opaque grey with alpha", MakePng(Ihdr(2, 1, 8, 4), {}, {0, 10, 255, 20, 255}), {10, 20}, {}},
      {"fully transparent grey", MakePng(Ihdr(2, 1, 8, 4), {}, {0, 10, 0, 20, 0}), {10, 20}, {0, 0}},
      {"fully transparent RGBA", MakePng(Ihdr(2, 1, 8, 6), {}, {0, 10, 10, 10, 0, 20, 20, 20, 0}), {10, 20}, {0, 0}},
      {"opaque RGBA", MakePng(Ihdr(2, 1, 8, 6), {}, {0, 10, 10, 10, 255, 20, 20, 20, 255}), {10, 20}, {255, 255}},
      {"palette whose partly transparent entry is unused",
       MakePng(Ihdr(2, 1, 8, 3), {{"PLTE", {10, 10, 10, 20, 20, 20}}, {"tRNS", {255, 64}}}, {0, 0, 0}), {10, 10}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap b = ReadPng(c.png);
    EXPECT_FALSE(b.transparent());
    EXPECT_EQ(b.layout() == PixelLayout::Bits32, !c.alpha.empty());
    EXPECT_EQ(b.hasAlpha(), !c.alpha.empty());
    for (int y = 0, i = 0; y < b.height(); ++y) {
      for (int x = 0; x < b.width(); ++x, ++i) {
        EXPECT_EQ(b.pixel(x, y), (Rgb{c.grey[i], c.grey[i], c.grey[i]})) << i;
        if (!c.alpha.empty()) {
          EXPECT_EQ(b.row(y)[4 * x + 3], c.alpha[i]) << i;
        }
      }
    }
  }
}

TEST(PngReader, LayoutsAndPalettes) {
  const struct {
    int depth, colorType;
    PixelLayout layout;
    size_t paletteSize;
  } cases[] = {
      {1, 0, PixelLayout::Bits1, 2},   {2, 0, PixelLayout::Bits4, 4},    {4, 0, PixelLayout::Bits4, 16},
      {8, 0, PixelLayout::Bits8, 256}, {16, 0, PixelLayout::Bits8, 256}, {2, 3, PixelLayout::Bits4, 2},
      {8, 4, PixelLayout::Bits32, 0},  {16, 2, PixelLayout::Bits24, 0},  {16, 6, PixelLayout::Bits32, 0},
  };
  for (const auto& c : cases) {
    const int channels = c.colorType == 2 ? 3 : c.colorType == 4 ? 2 : c.colorType == 6 ? 4 : 1;
    const size_t rowBytes = (size_t{5} * channels * c.depth + 7) / 8;
    std::vector<uint8_t> raw;
    for (int y = 0; y < 3; ++y) {
      raw.push_back(0);
      for (size_t i = 0; i < rowBytes; ++i) raw.push_back(static_cast<uint8_t>(0x1B * (i + 1) + y));
    }
    std::vector<Chunk> extra;
    if (c.colorType == 3) extra.push_back({"PLTE", {10, 20, 30, 40, 50, 60}});
    const Bitmap b = ReadPng(MakePng(Ihdr(5, 3, c.depth, c.colorType), extra, raw));
    EXPECT_EQ(b.layout(), c.layout) << c.depth << "/" << c.colorType;
    EXPECT_EQ(b.palette().size(), c.paletteSize) << c.depth << "/" << c.colorType;
  }
  // 2-bit grey: indices stay 0..3 on the 4-bit picture, greys 0, 85, 170, 255.
  const Bitmap grey2 = ReadPng(MakePng(Ihdr(4, 1, 2, 0), {}, {0, 0x1B}));
  EXPECT_EQ(grey2.index(0, 0), 0);
  EXPECT_EQ(grey2.index(1, 0), 1);
  EXPECT_EQ(grey2.index(2, 0), 2);
  EXPECT_EQ(grey2.index(3, 0), 3);
  EXPECT_EQ(grey2.palette()[2], (Rgb{170, 170, 170}));
  // RGBA keeps alpha in the fourth byte.
  const Bitmap rgba = ReadPng(MakePng(Ihdr(1, 1, 8, 6), {}, {0, 10, 20, 30, 40}));
  EXPECT_EQ(rgba.row(0)[0], 30);
  EXPECT_EQ(rgba.row(0)[2], 10);
  EXPECT_EQ(rgba.row(0)[3], 40);
}

// Larger files from another encoder: photo-like content exercises every filter.
TEST(PngReader, ImageMagickFilesDecodeAsImageMagickDoes) {
  DRAVONEL_REQUIRE_COMMAND("convert");
  test::TempDir tmp;
  const std::string source = (tmp / "src.ppm").string();
  Bitmap picture(301, 203, PixelLayout::Bits24);
  uint32_t seed = 7;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      picture.setPixel(x, y, Rgb{static_cast<uint8_t>(x + (seed >> 29)), static_cast<uint8_t>(y * 3 / 2),
                                 static_cast<uint8_t>((x * y) >> 6)});
    }
  }
  test::WritePpm(picture, source);
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"rgb8.png", "-define png:color-type=2 -quality 95"},
      {"rgb8-interlaced.png", "-define png:color-type=2 -interlace PNG"},
      {"rgb16.png", "-depth 16 -define png:color-type=2"},
      {"rgba8-interlaced.png", "-alpha set -channel A -fx 'i/w' +channel -define png:color-type=6 -interlace PNG"},
      {"grey8.png", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8"},
      {"palette8.png", "-colors 200 -define png:color-type=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const path file = tmp / c.name;
    ASSERT_EQ(test::RunCommand("convert " + test::ShellQuote(source) + " " + c.options + " " +
                               test::ShellQuote("png:" + file.string())),
              0);
    const Bitmap actual = ReadPng(test::ReadFileBytes(file));
    EXPECT_TRUE(test::SamePixels(test::DecodeWithImageMagick(file), actual, std::string(c.name) == "rgb16.png" ? 1 : 0));
  }
}

}  // namespace
}  // namespace dravonel
