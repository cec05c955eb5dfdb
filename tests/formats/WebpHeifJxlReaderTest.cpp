// The WebP, HEIF/AVIF and JPEG XL readers against the reference decoders of
// their own libraries' tools, on small pictures encoded at test time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/HeifReader.h"
#include "formats/ImageDispatch.h"
#include "formats/JxlReader.h"
#include "formats/PngReader.h"
#include "formats/WebpReader.h"
#include "platform/DecodeLimits.h"
#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

using test::TempDir;

// A picture with smooth and sharp parts; with alpha, the right half fades out
// to fully transparent at the last column.
Bitmap SourcePicture(bool alpha) {
  const int w = 45, h = 29;
  Bitmap b(w, h, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = b.row(y);
    for (int x = 0; x < w; ++x) {
      p[0] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
      p[1] = static_cast<uint8_t>(((x / 6 + y / 6) % 2) ? 210 : 30);
      p[2] = static_cast<uint8_t>(x * 255 / (w - 1));
      if (alpha) p[3] = static_cast<uint8_t>(x < w / 2 ? 255 : (w - 1 - x) * 255 / (w - 1 - w / 2));
      p += alpha ? 4 : 3;
    }
  }
  return b;
}

// 8-bit RGB or RGBA PNG, the input every encoder here accepts.
void WritePng(const Bitmap& b, const test::fs::path& path) {
  const bool alpha = b.layout() == PixelLayout::Bits32;
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> raw;
  for (int y = 0; y < b.height(); ++y) {
    raw.push_back(0);
    const uint8_t* p = b.row(y);
    for (int x = 0; x < b.width(); ++x, p += channels) {
      raw.insert(raw.end(), {p[2], p[1], p[0]});
      if (alpha) raw.push_back(p[3]);
    }
  }
  uLongf packedSize = compressBound(raw.size());
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), raw.size()), Z_OK);
  packed.resize(packedSize);
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&out](const char* type, const std::vector<uint8_t>& body) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(body.size() >> s));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
  };
  const auto w = static_cast<uint32_t>(b.width()), h = static_cast<uint32_t>(b.height());
  chunk("IHDR", {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                 static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                 static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), 8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0,
                 0});
  chunk("IDAT", packed);
  chunk("IEND", {});
  test::WriteFileBytes(path, out);
}

int MaxAlphaDifference(const Bitmap& expected, const Bitmap& actual) {
  int worst = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      worst = std::max(worst, std::abs(expected.row(y)[4 * x + 3] - actual.row(y)[4 * x + 3]));
  return worst;
}

void OpaqueAlpha(Bitmap& b) {
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) b.row(y)[4 * x + 3] = 255;
}

struct ToolCase {
  const char* name;
  const char* tool;       // skipped when missing
  bool alpha;             // source with an alpha channel
  const char* file;       // the encoded file, its extension chooses the reader
  const char* encode;     // src.png -> file
  const char* reference;  // file -> ref.png, or "" to compare with the source itself
  int tolerance;          // per channel, against the reference
  bool animated = false;  // the first frame comes on a canvas with alpha
};

// Lossless files must give the source exactly.  Lossy ones must give what the
// library's own tool gives; avifdec converts YUV to RGB with its own code, the
// rest use the same library as the reader.
const ToolCase kToolCases[] = {
    {"WebpLossless", "cwebp", false, "f.webp", "cwebp -quiet -lossless src.png -o f.webp", "", 0},
    {"WebpLossy", "cwebp", false, "f.webp", "cwebp -quiet -q 70 src.png -o f.webp",
     "dwebp -quiet f.webp -o ref.png", 0},
    {"WebpLossyAlpha", "cwebp", true, "f.webp", "cwebp -quiet -q 70 -exact src.png -o f.webp",
     "dwebp -quiet f.webp -o ref.png", 0},
    {"WebpLosslessAlpha", "cwebp", true, "f.webp", "cwebp -quiet -lossless -exact src.png -o f.webp", "", 0},
    {"WebpAnimationFirstFrame", "img2webp", false, "f.webp",
     "img2webp -lossless src.png other.png -o f.webp", "", 0, true},
    {"Heic", "heif-enc", false, "f.heic", "heif-enc -q 60 -o f.heic src.png", "heif-convert f.heic ref.png", 0},
    {"HeicAlpha", "heif-enc", true, "f.heic", "heif-enc -q 60 -o f.heic src.png", "heif-convert f.heic ref.png", 0},
    {"AvifFromHeifEnc", "heif-enc", false, "f.avif", "heif-enc -A -q 60 -o f.avif src.png",
     "heif-convert f.avif ref.png", 0},
    {"Avif", "avifenc", false, "f.avif", "avifenc -s 10 src.png f.avif", "avifdec --depth 8 f.avif ref.png", 2},
    {"AvifAlpha", "avifenc", true, "f.avif", "avifenc -s 10 src.png f.avif", "avifdec --depth 8 f.avif ref.png", 2},
    {"AvifSequenceFirstFrame", "avifenc", false, "f.avif", "avifenc -s 10 src.png other.png f.avif",
     "avifdec --depth 8 f.avif ref.png", 2, true},
    {"JxlLossless", "cjxl", false, "f.jxl", "cjxl -d 0 src.png f.jxl", "", 0},
    {"JxlLosslessAlpha", "cjxl", true, "f.jxl", "cjxl -d 0 src.png f.jxl", "", 0},
    {"JxlLossy", "cjxl", false, "f.jxl", "cjxl -d 2 src.png f.jxl", "djxl f.jxl ref.png", 1},
    {"JxlLossyAlpha", "cjxl", true, "f.jxl", "cjxl -d 2 src.png f.jxl", "djxl f.jxl ref.png", 1},
};

class ReferenceToolTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ReferenceToolTest, DecodesLikeTheLibrarysOwnTool) {
  const ToolCase& c = GetParam();
  DRAVONEL_REQUIRE_COMMAND(c.tool);
  TempDir tmp;
  const Bitmap source = SourcePicture(c.alpha);
  WritePng(source, tmp / "src.png");
  Bitmap other = SourcePicture(false);
  other.fill(Rgb{200, 10, 90});
  WritePng(other, tmp / "other.png");
  const std::string cd = "cd " + test::ShellQuote(tmp.path().string()) + " && ";
  ASSERT_EQ(test::RunCommand(cd + c.encode + " >/dev/null 2>&1"), 0) << c.encode;

  const Bitmap ours = LoadImageFile((tmp / c.file).string());
  EXPECT_EQ(ours.layout(), c.alpha || c.animated ? PixelLayout::Bits32 : PixelLayout::Bits24);
  // The WebP animation's opaque first frame covers its canvas.
  EXPECT_EQ(ours.hasAlpha(), c.alpha || (c.animated && std::string(c.file) != "f.webp"));
  Bitmap expected = source;
  int tolerance = 0;
  if (*c.reference) {
    ASSERT_EQ(test::RunCommand(cd + c.reference + " >/dev/null 2>&1"), 0) << c.reference;
    expected = ReadPng(test::ReadFileBytes(tmp / "ref.png"));
    tolerance = c.tolerance;
  }
  EXPECT_TRUE(test::SamePixels(expected, ours, tolerance));
  if (ours.layout() == PixelLayout::Bits32) {
    if (expected.layout() != PixelLayout::Bits32) {
      expected = ConvertedCopy(expected, PixelLayout::Bits32);
      OpaqueAlpha(expected);
    }
    EXPECT_LE(MaxAlphaDifference(expected, ours), tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReferenceToolTest, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

using test::Reader;

struct DamageCase {
  const char* name;
  const char* tool;
  const char* encode;  // src.png -> f
  Reader reader;
  const char* invalidText;
  const char* damagedText;
  bool quiet;  // the library writes nothing to stderr (dav1d logs damaged AV1 data there itself)
};

const DamageCase kDamageCases[] = {
    {"Webp", "cwebp", "cwebp -quiet -q 70 src.png -o f", &ReadWebp,
     "Cannot load image. Invalid or unexpected WEBP image format.",
     "Cannot load image. Compression error found in WEBP file.", true},
    {"Heic", "heif-enc", "heif-enc -q 60 -o f.heic src.png && mv f.heic f", &ReadHeif,
     "Cannot load image. Invalid or unexpected HEIF/AVIF image format.",
     "Cannot load image. Compression error found in HEIF/AVIF file.", true},
    {"Avif", "avifenc", "avifenc -s 10 src.png f.avif && mv f.avif f", &ReadHeif,
     "Cannot load image. Invalid or unexpected HEIF/AVIF image format.",
     "Cannot load image. Compression error found in HEIF/AVIF file.", false},
    {"Jxl", "cjxl", "cjxl -d 2 src.png f.jxl && mv f.jxl f", &ReadJxl,
     "Cannot load image. Invalid or unexpected JXL image format.",
     "Cannot load image. Compression error found in JXL file.", true},
};

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

// What reaches descriptor 2 while it lives.
class StderrCapture {
 public:
  StderrCapture() : file_(tmp_ / "stderr.txt") {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file_);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  TempDir tmp_;
  test::fs::path file_;
  int saved_ = -1;
};

// Every cut and every damaged byte either decodes or is refused with the
// reader's own text; a file cut in its header or its picture data is refused.
TEST_P(DamagedFileTest, RefusesCutsAndSurvivesDamage) {
  const DamageCase& c = GetParam();
  DRAVONEL_REQUIRE_COMMAND(c.tool);
  TempDir tmp;
  WritePng(SourcePicture(false), tmp / "src.png");
  ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(tmp.path().string()) + " && " + c.encode + " >/dev/null 2>&1"),
            0);
  const std::vector<uint8_t> file = test::ReadFileBytes(tmp / "f");
  ASSERT_EQ(test::ErrorOf(c.reader, file), "");
  // The caller's limits hold before anything is decoded.
  try {
    c.reader(file, DecodeLimits{1000, uint64_t{1} << 30});
    ADD_FAILURE() << "decoded past the picture limit";
  } catch (const ImageError& e) {
    EXPECT_EQ(e.kind(), ImageErrorKind::TooLarge);
    EXPECT_STREQ(e.what(), c.invalidText);
  }

  // Nothing of the libraries' own reports reaches the terminal; what others
  // write to stderr meanwhile does.
  StderrCapture terminal;
  EXPECT_EQ(test::ErrorOf(c.reader, {}), c.invalidText);
  for (size_t cut = 0; cut < file.size(); cut += 7) {
    const std::string error = test::ErrorOf(c.reader, std::vector<uint8_t>(file.begin(), file.begin() + cut));
    EXPECT_TRUE(error == c.invalidText || error == c.damagedText) << "cut at " << cut << ": " << error;
  }
  for (size_t at = 0; at < file.size(); at += 3) {
    std::vector<uint8_t> damaged = file;
    damaged[at] ^= 0xA5;
    try {
      const Bitmap b = c.reader(damaged, {});
      EXPECT_FALSE(b.empty());
    } catch (const ImageError& e) {
      EXPECT_TRUE(std::string(e.what()) == c.invalidText || std::string(e.what()) == c.damagedText) << e.what();
    }
  }
  std::fprintf(stderr, "after the decoding\n");
  const std::string text = terminal.Text();
  if (c.quiet) {
    EXPECT_EQ(text, "after the decoding\n");
  } else {
    EXPECT_TRUE(text.ends_with("after the decoding\n")) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFileTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A HEIF whose size box claims a picture far beyond the cap is refused before
// anything is decoded.
TEST(HeifReader, RefusesADeclaredSizeBeyondTheCap) {
  DRAVONEL_REQUIRE_COMMAND("heif-enc");
  TempDir tmp;
  WritePng(SourcePicture(false), tmp / "src.png");
  ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(tmp.path().string()) +
                             " && heif-enc -q 60 -o f.heic src.png >/dev/null 2>&1"),
            0);
  std::vector<uint8_t> file = test::ReadFileBytes(tmp / "f.heic");
  const std::string ispe = "ispe";
  const auto at = std::search(file.begin(), file.end(), ispe.begin(), ispe.end());
  ASSERT_NE(at, file.end());
  // Version and flags, then width and height, 60000 each.
  const size_t pos = static_cast<size_t>(at - file.begin()) + 8;
  for (size_t i = 0; i < 8; i += 4) {
    file[pos + i] = 0;
    file[pos + i + 1] = 0;
    file[pos + i + 2] = 0xEA;
    file[pos + i + 3] = 0x60;
  }
  EXPECT_EQ(test::ErrorOf(&ReadHeif, file), "Cannot load image. Invalid or unexpected HEIF/AVIF image format.");
}

// --- decoding options: scale and threads -------------------------------------

// A photo-like picture: smooth gradients with a little noise; with alpha, a
// smooth ramp that never reaches full transparency.
Bitmap PhotoPicture(int w, int h, bool alpha) {
  Bitmap b(w, h, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24);
  uint32_t seed = 99;
  for (int y = 0; y < h; ++y) {
    uint8_t* p = b.row(y);
    for (int x = 0; x < w; ++x, p += alpha ? 4 : 3) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) % 7) - 3;
      const auto level = [&](int v) { return static_cast<uint8_t>(std::clamp(v + noise, 0, 255)); };
      p[0] = level(x * 255 / w);
      p[1] = level(y * 255 / h);
      p[2] = level(128 + static_cast<int>(90 * std::sin((x + 2 * y) / 23.0)));
      if (alpha) p[3] = static_cast<uint8_t>(128 + x * 127 / w);
    }
  }
  return b;
}

// Every byte of two pictures, padding included, and their alpha flags.
::testing::AssertionResult SameBytes(const Bitmap& a, const Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.layout() != b.layout() || a.hasAlpha() != b.hasAlpha()) {
    return ::testing::AssertionFailure() << "shape differs: " << a.width() << "x" << a.height() << " and " << b.width()
                                         << "x" << b.height();
  }
  if (std::memcmp(a.data(), b.data(), a.byteSize()) != 0) return ::testing::AssertionFailure() << "bytes differ";
  return ::testing::AssertionSuccess();
}

// The full picture averaged over n x n boxes cut by its edges, every byte of
// a pixel (colour and alpha) on its own.
Bitmap BoxAveraged(const Bitmap& full, int n) {
  const int channels = full.layout() == PixelLayout::Bits32 ? 4 : 3;
  Bitmap out((full.width() + n - 1) / n, (full.height() + n - 1) / n, full.layout());
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      for (int c = 0; c < channels; ++c) {
        int sum = 0, count = 0;
        for (int sy = y * n; sy < std::min(full.height(), (y + 1) * n); ++sy) {
          for (int sx = x * n; sx < std::min(full.width(), (x + 1) * n); ++sx, ++count) {
            sum += full.row(sy)[sx * channels + c];
          }
        }
        out.row(y)[x * channels + c] = static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return out;
}

double Psnr(const Bitmap& a, const Bitmap& b) {
  const size_t bytes = static_cast<size_t>(a.width()) * (a.layout() == PixelLayout::Bits32 ? 4 : 3);
  double squares = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (size_t i = 0; i < bytes; ++i) {
      const int d = a.row(y)[i] - b.row(y)[i];
      squares += d * d;
    }
  }
  const double mse = squares / (static_cast<double>(bytes) * a.height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Runs `command` in a fresh folder holding src.png (and other.png, a second
// frame, when given) and returns the file it makes.
std::vector<uint8_t> Encoded(const Bitmap& source, const std::string& command, const std::string& file,
                             const Bitmap* other = nullptr) {
  TempDir tmp;
  WritePng(source, tmp / "src.png");
  if (other != nullptr) WritePng(*other, tmp / "other.png");
  EXPECT_EQ(test::RunCommand("cd " + test::ShellQuote(tmp.path().string()) + " && " + command + " >/dev/null 2>&1"), 0)
      << command;
  return test::ReadFileBytes(tmp / file);
}

TEST(WebpScaledDecode, IsCloseToTheFullDecodeBoxAveraged) {
  DRAVONEL_REQUIRE_COMMAND("cwebp");
  const struct {
    const char* name;
    bool alpha;
    const char* encode;
  } cases[] = {
      {"lossy", false, "cwebp -quiet -q 90 src.png -o f.webp"},
      {"lossless", false, "cwebp -quiet -lossless src.png -o f.webp"},
      {"lossy with alpha", true, "cwebp -quiet -q 90 -exact src.png -o f.webp"},
      {"lossless with alpha", true, "cwebp -quiet -lossless -exact src.png -o f.webp"},
  };
  // libwebp's rescaler spreads the source evenly over the output, so the
  // boxes line up with its pixels only where the scale divides the size; the
  // rounding up of other sizes is checked with the sizes.
  const struct {
    int width, height;
  } sizes[] = {{200, 152}, {203, 157}};
  for (const auto& c : cases) {
    for (const auto& [width, height] : sizes) {
      const std::vector<uint8_t> file = Encoded(PhotoPicture(width, height, c.alpha), c.encode, "f.webp");
      const Bitmap full = ReadWebp(file);
      EXPECT_TRUE(SameBytes(full, ReadWebp(file, {}, {.scaleDenominator = 1}))) << c.name;
      for (int scale : {2, 4, 8}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" + std::to_string(height) + " at 1/" +
                     std::to_string(scale));
        const Bitmap scaled = ReadWebp(file, {}, {.scaleDenominator = scale});
        ASSERT_EQ(scaled.width(), (width + scale - 1) / scale);
        ASSERT_EQ(scaled.height(), (height + scale - 1) / scale);
        EXPECT_EQ(scaled.layout(), full.layout());
        EXPECT_EQ(scaled.hasAlpha(), full.hasAlpha());
        if (width % scale == 0 && height % scale == 0) EXPECT_GE(Psnr(BoxAveraged(full, scale), scaled), 30.0);
      }
    }
  }
}

TEST(WebpScaledDecode, LimitsHoldForTheScaledPictureAndAnimationsComeWhole) {
  DRAVONEL_REQUIRE_COMMAND("cwebp");
  const std::vector<uint8_t> still = Encoded(PhotoPicture(203, 157, false), "cwebp -quiet -q 80 src.png -o f.webp", "f.webp");
  const DecodeLimits tight{.maxPictureBytes = 10000};  // 203 x 157 is 95 KB, 26 x 20 at 1/8 under 2 KB
  EXPECT_EQ(ReadWebp(still).width(), 203);
  try {
    ReadWebp(still, tight);
    ADD_FAILURE() << "decoded past the limit";
  } catch (const ImageError& e) {
    EXPECT_EQ(e.kind(), ImageErrorKind::TooLarge);
  }
  EXPECT_EQ(ReadWebp(still, tight, {.scaleDenominator = 8}).width(), 26);
  for (int scale : {0, 3, -1, 16}) {
    EXPECT_THROW(ReadWebp(still, {}, {.scaleDenominator = scale}), std::invalid_argument) << scale;
  }
  // The dispatch passes the scale on.
  EXPECT_EQ(DecodeImage(ImageKind::Webp, still, {}, nullptr, {.scaleDenominator = 4}).width(), 51);

  if (!test::HaveCommand("img2webp")) GTEST_SKIP() << "img2webp missing";
  Bitmap second(60, 40, PixelLayout::Bits24);
  second.fill(Rgb{200, 10, 90});
  const std::vector<uint8_t> animation =
      Encoded(PhotoPicture(60, 40, false), "img2webp -lossless src.png other.png -o f.webp", "f.webp", &second);
  ASSERT_EQ(ReadWebp(animation).layout(), PixelLayout::Bits32);  // a canvas: an animation indeed
  EXPECT_TRUE(SameBytes(ReadWebp(animation), ReadWebp(animation, {}, {.scaleDenominator = 4})));
}

// libheif's tile threads and libjxl's thread pool change nothing in the
// picture: grid and single-image HEIF/AVIF, JPEG XL lossy and lossless, with
// and without alpha, each at several thread counts against one thread.
TEST(ThreadedDecode, GivesTheSinglethreadedPictureByteForByte) {
  struct Case {
    const char* name;
    const char* tool;
    bool alpha;
    int width, height;
    const char* encode;
    const char* file;
    bool jxl;
  };
  const Case cases[] = {
      {"AVIF grid of 4 x 2 tiles", "avifenc", false, 512, 256, "avifenc -s 10 --grid 4x2 src.png f.avif", "f.avif", false},
      {"AVIF grid with alpha", "avifenc", true, 256, 256, "avifenc -s 10 --grid 2x2 src.png f.avif", "f.avif", false},
      {"HEIC", "heif-enc", false, 300, 200, "heif-enc -q 60 -o f.heic src.png", "f.heic", false},
      {"JXL lossy", "cjxl", false, 700, 500, "cjxl -d 1.5 src.png f.jxl", "f.jxl", true},
      {"JXL lossless with alpha", "cjxl", true, 600, 300, "cjxl -d 0 src.png f.jxl", "f.jxl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!test::HaveCommand(c.tool)) continue;
    const std::vector<uint8_t> file = Encoded(PhotoPicture(c.width, c.height, c.alpha), c.encode, c.file);
    const Bitmap one = c.jxl ? ReadJxl(file) : ReadHeif(file);
    ASSERT_EQ(one.width(), c.width);
    ASSERT_EQ(one.height(), c.height);
    EXPECT_GE(Psnr(PhotoPicture(c.width, c.height, c.alpha), one), 25.0);  // the picture that was written
    for (int threads : {2, 4, 0}) {
      const Bitmap many = c.jxl ? ReadJxl(file, {}, {.threads = threads}) : ReadHeif(file, {}, {.threads = threads});
      EXPECT_TRUE(SameBytes(one, many)) << threads << " threads";
    }
    const Bitmap dispatched = DecodeImage(c.jxl ? ImageKind::Jxl : ImageKind::Heif, file, {}, nullptr, {.threads = 3});
    EXPECT_TRUE(SameBytes(one, dispatched));
  }
}

}  // namespace
}  // namespace dravonel
