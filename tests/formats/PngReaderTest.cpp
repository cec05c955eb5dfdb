#include <zlib.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "formats/PngReader.h"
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

std::string ErrorOf(const std::vector<uint8_t>& png) {
  try {
    ReadPng(png);
  } catch (const ImageError& e) {
    return e.what();
  }
  return "no error";
}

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
    // With gamma, allow for the last digit of rounding.
    Bitmap expected;
    try {
      expected = ReferenceDecode(bytes);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_TRUE(test::SamePixels(expected, actual, FileGamma(bytes) > 0 ? 1 : 0));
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
    const std::string error = ErrorOf(test::ReadFileBytes(entry.path()));
    EXPECT_NE(std::find(texts.begin(), texts.end(), error), texts.end()) << name << ": " << error;
    std::cout << name << ": " << error << "\n";
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace dravonel
