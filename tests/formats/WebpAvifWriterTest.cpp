// The WebP and AVIF writers, checked by the reference decoders of their own
// libraries' tools (dwebp, avifdec): size, closeness to the source for the
// quality, exactness of lossless WebP, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/AvifWriter.h"
#include "formats/ImageDispatch.h"
#include "formats/WebpWriter.h"
#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

using test::fs::path;
using test::TempDir;

// A photograph's kind of content: smooth gradients with some soft detail.
Bitmap PhotoLike(int w, int h, bool alpha = false) {
  Bitmap b(w, h, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = b.row(y);
    for (int x = 0; x < w; ++x) {
      // The wave stays within 40 either way, which keeps the three colour values between 40 and
      // 210. Nothing wraps in the casts to a byte.
      const double wave = 40 * std::sin(x / 7.0) * std::cos(y / 9.0);
      p[0] = static_cast<uint8_t>(std::lround(60 + 120.0 * y / h + wave / 2));
      p[1] = static_cast<uint8_t>(std::lround(100 + wave));
      p[2] = static_cast<uint8_t>(std::lround(30 + 180.0 * x / w));
      // Runs from 0 in the first column to 255 in the last. With alpha the width must be above 1,
      // or this divides by zero.
      if (alpha) p[3] = static_cast<uint8_t>(x * 255 / (w - 1));
      p += alpha ? 4 : 3;
    }
  }
  return b;
}

// Peak signal-to-noise ratio in decibels over the three colour channels; alpha is ignored.
// Identical pictures give infinity, and an error of one level everywhere gives about 48.1. The
// loops follow the size of the first picture, so callers must check that the sizes match
// beforehand.
double Psnr(const Bitmap& a, const Bitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Rgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) sum += d * d;
    }
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// Writes the encoded bytes, has the tool decode them to PNG and reads that back.
Bitmap DecodedByTool(const std::string& tool, const std::vector<uint8_t>& bytes, const TempDir& tmp,
                     const std::string& ext) {
  const path in = tmp / ("in" + ext), out = tmp / "out.png";
  test::WriteFileBytes(in, bytes);
  // Without this, a picture left from an earlier call in the same folder could pass for the output
  // of a tool that wrote nothing.
  std::filesystem::remove(out);
  const std::string command = tool == "dwebp" ? "dwebp -quiet " + test::ShellQuote(in.string()) + " -o " +
                                                    test::ShellQuote(out.string())
                                              : "avifdec " + test::ShellQuote(in.string()) + " " +
                                                    test::ShellQuote(out.string()) + " >/dev/null";
  EXPECT_EQ(test::RunCommand(command), 0) << command;
  return DecodeImage(ImageKind::Png, test::ReadFileBytes(out));
}

TEST(WebpAvifWriter, DecodedAtTheRightSizeAndCloseForTheQuality) {
  struct Case {
    const char* tool;
    int quality;
    bool lossless;
    // Least acceptable Psnr; INFINITY asks for an exact copy of the source.
    double minPsnr;
  } cases[] = {
      {"dwebp", 90, false, 40},
      {"dwebp", 50, false, 35},
      {"dwebp", 5, false, 30},
      {"dwebp", 50, true, INFINITY},
      {"avifdec", 90, false, 45},
      {"avifdec", 50, false, 39},
      {"avifdec", 5, false, 27},
  };
  const Bitmap source = PhotoLike(97, 61);  // odd sides: chroma subsampling must not lose a column
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " quality " + std::to_string(c.quality) + (c.lossless ? " lossless" : ""));
    // Only the cases of the missing tool are passed over; those of the other one still run.
    if (!test::HaveCommand(c.tool)) {
      std::cout << "skipped: " << c.tool << " missing\n";
      continue;
    }
    TempDir tmp;
    // Made into a string first, because comparing the bare pointers would not compare the text.
    const bool webp = std::string(c.tool) == "dwebp";
    const std::vector<uint8_t> bytes =
        webp ? EncodeWebp(source, c.quality, c.lossless) : EncodeAvif(source, c.quality);
    ASSERT_FALSE(bytes.empty());
    const Bitmap decoded = DecodedByTool(c.tool, bytes, tmp, webp ? ".webp" : ".avif");
    // Fatal checks, since Psnr would read outside a smaller decoded picture.
    ASSERT_EQ(decoded.width(), source.width());
    ASSERT_EQ(decoded.height(), source.height());
    const double psnr = Psnr(source, decoded);
    if (std::isinf(c.minPsnr)) EXPECT_TRUE(std::isinf(psnr)) << psnr;
    else EXPECT_GE(psnr, c.minPsnr);
    // The same picture and options give the same bytes, so shards of a run agree.
    EXPECT_EQ(bytes, webp ? EncodeWebp(source, c.quality, c.lossless) : EncodeAvif(source, c.quality));
  }
}

TEST(WebpAvifWriter, LowerQualityGivesSmallerFiles) {
  const Bitmap source = PhotoLike(128, 96);
  EXPECT_LT(EncodeWebp(source, 20, false).size(), EncodeWebp(source, 95, false).size());
  EXPECT_LT(EncodeAvif(source, 20).size(), EncodeAvif(source, 95).size());
}

TEST(WebpAvifWriter, LosslessWebpKeepsAlphaWhenAsked) {
  DRAVONEL_REQUIRE_COMMAND("dwebp");
  TempDir tmp;
  const Bitmap source = PhotoLike(33, 20, true);
  test::WriteFileBytes(tmp / "a.webp", EncodeWebp(source, 50, true, true));
  // PAM output carries the alpha channel as raw bytes, so this check does not depend on the PNG
  // reader.
  ASSERT_EQ(test::RunCommand("dwebp -quiet " + test::ShellQuote((tmp / "a.webp").string()) + " -pam -o " +
                             test::ShellQuote((tmp / "a.pam").string())),
            0);
  // PAM: a text header ending in ENDHDR, then RGBA bytes.
  const std::vector<uint8_t> pam = test::ReadFileBytes(tmp / "a.pam");
  // The header is searched for in the first 200 bytes at most, and in fewer if the file is
  // shorter.
  const std::string head(pam.begin(), pam.begin() + std::min<size_t>(pam.size(), 200));
  const size_t end = head.find("ENDHDR\n");
  ASSERT_NE(end, std::string::npos);
  // The 7 is the length of the end marker with its newline. The pixels must then fill the rest
  // exactly: 33 * 20 * 4 = 2640 bytes.
  ASSERT_EQ(pam.size(), end + 7 + 33u * 20 * 4);
  const uint8_t* px = pam.data() + end + 7;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 33; ++x) {
      const uint8_t* s = source.row(y) + 4 * x;
      const uint8_t* d = px + (y * 33 + x) * 4;
      // A lossless WebP encoder may change the colour under fully transparent pixels, so colour is
      // compared only where alpha is above zero. Here that leaves out just column 0, as column 1
      // already has alpha 255 / 32 = 7.
      if (s[3] != 0) {
        // The bitmap stores blue first and PAM red first, so indexes 0 and 2 cross over.
        ASSERT_EQ(d[0], s[2]) << x << "," << y;
        ASSERT_EQ(d[1], s[1]) << x << "," << y;
        ASSERT_EQ(d[2], s[0]) << x << "," << y;
      }
      ASSERT_EQ(d[3], s[3]) << x << "," << y;
    }
  }
}

TEST(WebpAvifWriter, RefusalsNeverGiveAnEmptyResult) {
  // EncodeTiff answers an empty bitmap with no bytes, whereas these two encoders must throw.
  EXPECT_THROW(EncodeWebp(Bitmap(), 50, false), ImageError);
  EXPECT_THROW(EncodeAvif(Bitmap(), 50), ImageError);
  EXPECT_THROW(EncodeWebp(Bitmap(0, 5, PixelLayout::Bits24), 50, true), ImageError);
  // WebP allows at most 16383 pixels per side, so this width is the first one too large.
  EXPECT_THROW(EncodeWebp(Bitmap(16384, 1, PixelLayout::Bits24), 50, false), ImageError);
  EXPECT_THROW(EncodeAvif(Bitmap(1, 65537, PixelLayout::Bits8), 50), ImageError);
  // A palette picture is taken by its colours.
  Bitmap grey(16, 16, PixelLayout::Bits8);
  grey.fill({128, 128, 128});
  EXPECT_FALSE(EncodeWebp(grey, 80, false).empty());
  EXPECT_FALSE(EncodeAvif(grey, 80).empty());
}

}  // namespace
}  // namespace dravonel
