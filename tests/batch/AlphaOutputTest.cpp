// Transparency kept through resizing, logos and the writers; pictures
// without transparency come out exactly as before.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "batch/FileSteps.h"
#include "batch/PhotoSteps.h"
#include "formats/ImageDispatch.h"
#include "formats/PngReader.h"
#include "imaging/Flatten.h"
#include "batch/StepHelpers.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A colourful picture with flat areas and gradients; `fourth` fills the
// fourth byte of a 32-bit picture.
Bitmap OpaquePicture(PixelLayout layout, uint8_t fourth) {
  Bitmap b(37, 23, layout);
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      const bool flat = (x / 6 + y / 5) % 2 == 0;
      b.setPixel(x, y, flat ? Rgb{200, 40, 90}
                            : Rgb{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11),
                                  static_cast<uint8_t>((x * y) & 0xff)});
      if (layout == PixelLayout::Bits32) b.row(y)[4 * x + 3] = fourth;
    }
  }
  return b;
}

struct Output {
  OutputFormat format;
  BmpBitDepth depth;
  const char* name;
};
constexpr Output kOutputs[] = {
    {OutputFormat::Bmp, BmpBitDepth::Bits24, "bmp24"}, {OutputFormat::Bmp, BmpBitDepth::Bits32, "bmp32"},
    {OutputFormat::Png, BmpBitDepth::Bits24, "png"},   {OutputFormat::Tif, BmpBitDepth::Bits24, "tif"},
    {OutputFormat::Tga, BmpBitDepth::Bits24, "tga"},   {OutputFormat::Ico, BmpBitDepth::Bits24, "ico"},
    {OutputFormat::Jpg, BmpBitDepth::Bits24, "jpg"},   {OutputFormat::Gif, BmpBitDepth::Bits24, "gif"},
    {OutputFormat::Pcx, BmpBitDepth::Bits24, "pcx"},
};


// The bytes every format gave for these pictures before alpha was carried
// through the pipeline.  Any change to them is a change for every user.
TEST(AlphaFreeOutputs, AreByteIdenticalToBefore) {
  struct Source {
    const char* name;
    Bitmap picture;
  };
  const Source sources[] = {
      {"24-bit", OpaquePicture(PixelLayout::Bits24, 0)},
      {"32-bit opaque", OpaquePicture(PixelLayout::Bits32, 255)},
      {"32-bit filler 0", OpaquePicture(PixelLayout::Bits32, 0)},
  };
  struct Resize {
    const char* name;
    ResampleFilter filter;
    int sharpness;
  };
  const Resize resizes[] = {{"mitchell", ResampleFilter::Mitchell, 1},
                            {"lanczos sharp", ResampleFilter::Lanczos3, 3},
                            {"stretch", ResampleFilter::NoFilter, 1}};
  // Keyed by "source/resize/format".
  const std::map<std::string, uint64_t> expected = {
#include "AlphaFreeHashes.inc"
  };
  std::string actual;
  int mismatches = 0;
  for (const Source& src : sources) {
    for (const Resize& r : resizes) {
      for (const Output& out : kOutputs) {
        JobSettings s;
        s.SizeRule = SizeMode::PixelsKeepAspect;
        s.SizePixels = "29";
        s.Filter = ListPosition(r.filter);
        s.Sharpness = r.sharpness;
        s.Format = out.format;
        s.BmpDepth = out.depth;
        for (bool keepAlpha : {false, true}) {
          PhotoOptions ext;
          ext.KeepAlpha = keepAlpha;
          const std::string key = std::string(src.name) + "/" + r.name + "/" + out.name;
          const uint64_t hash = Fnv1a(test::EncodedThroughSteps(src.picture, s, ext));
          if (!keepAlpha) {
            char line[160];
            std::snprintf(line, sizeof line, "{\"%s\", 0x%016llxull},\n", key.c_str(),
                          static_cast<unsigned long long>(hash));
            actual += line;
          }
          const auto it = expected.find(key);
          if (it == expected.end() || it->second != hash) ++mismatches;
          EXPECT_TRUE(it != expected.end() && it->second == hash) << key << (keepAlpha ? " (keep alpha)" : "");
        }
      }
    }
  }
  if (mismatches) std::printf("%s", actual.c_str());
}

// Opaque blue on the left, a translucent orange ramp in the middle, and fully
// transparent pixels hiding green on the right.
Bitmap TranslucentPicture() {
  Bitmap b(40, 30, PixelLayout::Bits32);
  for (int y = 0; y < b.height(); ++y) {
    uint8_t* p = b.row(y);
    for (int x = 0; x < b.width(); ++x, p += 4) {
      Rgb c{30, 90, 200};
      uint8_t a = 255;
      if (x >= 26) {
        c = Rgb{0, 255, 0};
        a = 0;
      } else if (x >= 14) {
        c = Rgb{220, 120, 10};
        a = static_cast<uint8_t>((x - 14) * 20 + y);
      }
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = a;
    }
  }
  b.setHasAlpha(true);
  return b;
}

// Alpha equal everywhere, colour equal wherever something shows.
::testing::AssertionResult SameRgba(const Bitmap& expected, const Bitmap& actual) {
  if (actual.width() != expected.width() || actual.height() != expected.height() ||
      actual.layout() != PixelLayout::Bits32) {
    return ::testing::AssertionFailure() << "size or layout differs: " << actual.width() << "x" << actual.height();
  }
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      const uint8_t* e = expected.row(y) + 4 * x;
      const uint8_t* a = actual.row(y) + 4 * x;
      const bool same = e[3] == a[3] && (e[3] == 0 || std::memcmp(e, a, 3) == 0);
      if (!same) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": expected bgra " << int(e[0]) << " "
                                             << int(e[1]) << " " << int(e[2]) << " " << int(e[3]) << ", got "
                                             << int(a[0]) << " " << int(a[1]) << " " << int(a[2]) << " " << int(a[3]);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Reads a file with Pillow or ImageMagick as 8-bit RGBA.
Bitmap DecodeRgba(const std::string& tool, const fs::path& file, int width, int height) {
  test::TempDir tmp;
  const fs::path raw = tmp / "out.rgba";
  std::string command;
  if (tool == "pillow") {
    command = test::PillowPython() +
              " -c \"import sys; from PIL import Image; open(sys.argv[2], 'wb').write("
              "Image.open(sys.argv[1]).convert('RGBA').tobytes())\" ";
  } else {
    command = "convert ";
  }
  command += test::ShellQuote(file.string()) + " ";
  command += tool == "pillow" ? test::ShellQuote(raw.string()) : "-depth 8 " + test::ShellQuote("rgba:" + raw.string());
  if (test::RunCommand(command + " 2>/dev/null") != 0) return Bitmap();
  const std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
  if (bytes.size() != size_t(width) * size_t(height) * 4) return Bitmap();
  Bitmap b(width, height, PixelLayout::Bits32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* s = bytes.data() + (size_t(y) * width + x) * 4;
      uint8_t* d = b.row(y) + 4 * x;
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    }
  }
  return b;
}

TEST(AlphaOutputs, KeptThroughResizeInEveryFormatThatHoldsIt) {
  const bool pillow = !test::PillowPython().empty();
  const bool magick = test::HaveCommand("convert");
  struct Case {
    Output output;
    std::optional<ImageKind> ownReader;  // where our reader keeps the fourth byte
  };
  const Case cases[] = {
      {{OutputFormat::Png, BmpBitDepth::Bits24, "png"}, ImageKind::Png},
      {{OutputFormat::Tif, BmpBitDepth::Bits24, "tif"}, std::nullopt},
      {{OutputFormat::Tga, BmpBitDepth::Bits24, "tga"}, ImageKind::Tga},
      {{OutputFormat::Bmp, BmpBitDepth::Bits32, "bmp"}, ImageKind::Bmp},
      {{OutputFormat::Ico, BmpBitDepth::Bits24, "ico"}, std::nullopt},
  };
  test::TempDir dir;
  for (const ResampleFilter filter : {ResampleFilter::Mitchell, ResampleFilter::NoFilter}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.output.name) + (filter == ResampleFilter::NoFilter ? " stretched" : " resampled"));
      JobSettings s;
      s.SizeRule = SizeMode::PixelsKeepAspect;
      s.SizePixels = "29";
      s.Filter = ListPosition(filter);
      s.Format = c.output.format;
      s.BmpDepth = c.output.depth;
      PhotoOptions ext;
      ext.KeepAlpha = true;
      Bitmap work = TranslucentPicture();
      EXPECT_FALSE(FlattenForOutput(work, test::PhotoOf(ext, s.Format, s.BmpDepth)));
      ResizePicture(ResizeInputsFrom(s), work, 1);
      ASSERT_EQ(work.layout(), PixelLayout::Bits32);
      ASSERT_TRUE(work.hasAlpha());
      const EncodeInputs encode = EncodeInputsFrom(test::SettingsFor(ext, s.Format, s.BmpDepth), GifChoices{});
      PrepareForEncoding(encode, work);
      const std::vector<uint8_t> bytes = EncodePicture(encode, work, test::NoSource());
      if (c.ownReader) {
        EXPECT_TRUE(SameRgba(work, DecodeImage(*c.ownReader, bytes))) << "our reader";
      }
      const fs::path file = dir / (std::string("out.") + c.output.name);
      test::WriteFileBytes(file, bytes);
      if (pillow) {
        EXPECT_TRUE(SameRgba(work, DecodeRgba("pillow", file, work.width(), work.height()))) << "Pillow";
      }
      if (magick) {
        EXPECT_TRUE(SameRgba(work, DecodeRgba("magick", file, work.width(), work.height()))) << "ImageMagick";
      }
    }
  }
}

TEST(AlphaOutputs, ResampledEdgesHaveNoFringeOfTheHiddenColour) {
  // Every visible pixel near the edge of the transparent area is a mix of
  // the visible colours only: no green from under the transparent pixels.
  for (const ResampleFilter filter : {ResampleFilter::Triangle, ResampleFilter::Mitchell, ResampleFilter::Lanczos3}) {
    for (const char* size : {"23", "61"}) {
      JobSettings s;
      s.SizeRule = SizeMode::PixelsKeepAspect;
      s.SizePixels = size;
      s.Filter = ListPosition(filter);
      Bitmap work = TranslucentPicture();
      ResizePicture(ResizeInputsFrom(s), work, 1);
      int visible = 0;
      for (int y = 0; y < work.height(); ++y) {
        for (int x = 0; x < work.width(); ++x) {
          const uint8_t* p = work.row(y) + 4 * x;
          // Where little shows, ringing filters' overshoot is divided by
          // a small alpha; only the clearly visible pixels are judged.
          if (p[3] < 64) continue;
          ++visible;
          // Blue (30, 90, 200) and orange (220, 120, 10) never have more
          // green than 120; ringing filters may overshoot a little.  Straight
          // resampling gives about 187 at half transparency.
          EXPECT_LE(p[1], 130) << "filter " << ListPosition(filter) << " size " << size << " at " << x << "," << y;
        }
      }
      EXPECT_GT(visible, 0);
    }
  }
}

TEST(AlphaOutputs, LogosAreStampedOpaque) {
  TextLogoInputs logo;
  logo.place = LogoPosition::TopLeft;
  TextLogoImage text;
  text.text = Bitmap(20, 12, PixelLayout::Bits24);
  text.text.fill(Rgb{255, 255, 255});
  for (int x = 2; x < 18; ++x) text.text.setPixel(x, 5, Rgb{10, 10, 10});
  Bitmap work = TranslucentPicture();
  DrawTextLogo(logo, text, work);
  // The text's row crosses opaque, translucent and transparent pixels alike.
  for (int x = 12; x < 28; ++x) {
    const uint8_t* p = work.row(15) + 4 * x;
    EXPECT_EQ(p[3], 255) << x;
    EXPECT_EQ(p[2], 10) << x;
  }
  EXPECT_EQ(work.row(14)[4 * 27 + 3], 0);  // keyed-out pixels keep their alpha

  // A 32-bit picture without an alpha channel keeps its fourth byte.
  Bitmap filler = OpaquePicture(PixelLayout::Bits32, 0);
  DrawTextLogo(logo, text, filler);
  EXPECT_EQ(filler.row(15)[4 * 15 + 3], 0);
}

// Settings that copy the picture pixel for pixel at its own size.
JobSettings SameSize(const Bitmap& picture, OutputFormat format) {
  JobSettings s;
  s.SizeRule = SizeMode::Custom;
  s.CustomWidth = std::to_string(picture.width());
  s.CustomHeight = std::to_string(picture.height());
  s.Filter = ListPosition(ResampleFilter::NoFilter);
  s.Format = format;
  return s;
}

// A PNG of colour type 6 whose every alpha is 0, hiding dark red: it used to
// count as opaque and show the red.
TEST(AlphaOutputs, FullyTransparentPngStaysTransparentOrBecomesTheBackground) {
  const Bitmap source = test::LoadPicture((test::FixturesDir() / "fully-transparent-rgba.png"));
  ASSERT_TRUE(source.hasAlpha());
  for (const ResampleFilter filter : {ResampleFilter::Mitchell, ResampleFilter::NoFilter}) {
    SCOPED_TRACE(ListPosition(filter));
    JobSettings s;
    s.SizeRule = SizeMode::PixelsKeepAspect;
    s.SizePixels = "9";
    s.Filter = ListPosition(filter);
    s.Format = OutputFormat::Png;
    PhotoOptions ext;
    ext.KeepAlpha = true;
    const Bitmap kept = ReadPng(test::EncodedThroughSteps(source, s, ext));
    ASSERT_EQ(kept.layout(), PixelLayout::Bits32);
    for (int y = 0; y < kept.height(); ++y) {
      for (int x = 0; x < kept.width(); ++x) ASSERT_EQ(kept.row(y)[4 * x + 3], 0) << x << "," << y;
    }
  }
  const Rgb background{0x33, 0x66, 0xCC};
  for (const OutputFormat format : {OutputFormat::Png, OutputFormat::Tif, OutputFormat::Bmp}) {
    SCOPED_TRACE(static_cast<int>(format));
    PhotoOptions ext;
    ext.Background = background;
    for (const bool keepAlpha : {false, true}) {
      if (keepAlpha && format != OutputFormat::Bmp) continue;  // 24-bit BMP cannot keep it
      ext.KeepAlpha = keepAlpha;
      const JobSettings s = SameSize(source, format);
      const Bitmap flat = DecodeImage(format == OutputFormat::Png   ? ImageKind::Png
                                      : format == OutputFormat::Tif ? ImageKind::Tiff
                                                                    : ImageKind::Bmp,
                                      test::EncodedThroughSteps(source, s, ext));
      ASSERT_EQ(flat.width(), source.width());
      EXPECT_FALSE(flat.hasAlpha());
      for (int y = 0; y < flat.height(); ++y) {
        for (int x = 0; x < flat.width(); ++x) ASSERT_EQ(flat.pixel(x, y), background) << x << "," << y;
      }
    }
  }
}

// An RGB document whose fourth channel is a saved selection (no layers, so no
// merged transparency): it used to be taken as alpha, washing out or hiding
// the picture.
TEST(AlphaOutputs, PsdSelectionChannelDoesNotFlattenThePicture) {
  const Bitmap source = test::LoadPicture((test::FixturesDir() / "selection-channel.psd"));
  EXPECT_FALSE(source.hasAlpha());
  ASSERT_EQ(source.width(), 8);
  ASSERT_EQ(source.height(), 6);
  for (const bool keepAlpha : {false, true}) {
    PhotoOptions ext;
    ext.KeepAlpha = keepAlpha;
    ext.Background = Rgb{0, 0, 0};
    const Bitmap out = ReadPng(test::EncodedThroughSteps(source, SameSize(source, OutputFormat::Png), ext));
    EXPECT_EQ(out.layout(), PixelLayout::Bits24) << keepAlpha;
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The fixture's colour planes.
        const Rgb expected{static_cast<uint8_t>(40 + 20 * x), static_cast<uint8_t>(30 + 30 * y),
                           static_cast<uint8_t>(200 - 10 * (x + y))};
        ASSERT_EQ(out.pixel(x, y), expected) << x << "," << y << " keep alpha " << keepAlpha;
      }
    }
  }
}

// Pictures with a transparent colour, kept with --keep-alpha: a GIF whose
// transparent index is black around an orange shape, a palette PNG whose
// transparent entry is white around a navy one.  Resampled as pictures with
// alpha, no visible pixel takes in the key colour (a dark or light fringe).
TEST(AlphaOutputs, KeyedSourcesGetNoFringeAndKeepTheirTransparency) {
  const struct {
    const char* file;
    Rgb visible;
  } sources[] = {{"keyed-black.gif", {255, 165, 0}}, {"keyed-white.png", {0, 0, 128}}};
  const struct {
    ResampleFilter filter;
    double overshoot;  // kernels with negative lobes brighten edges a little
  } filters[] = {{ResampleFilter::Box, 0},      {ResampleFilter::Triangle, 0}, {ResampleFilter::Hermite, 0},
                 {ResampleFilter::Bell, 0},     {ResampleFilter::BSpline, 0},  {ResampleFilter::Mitchell, 0.25},
                 {ResampleFilter::Lanczos3, 0.25}};
  for (const auto& src : sources) {
    SCOPED_TRACE(src.file);
    const fs::path path = test::FixturesDir() / src.file;
    const Bitmap source = test::LoadPicture(path);
    ASSERT_TRUE(source.transparent());
    for (const auto& f : filters) {
      for (const char* size : {"13", "57"}) {
        SCOPED_TRACE(std::to_string(ListPosition(f.filter)) + " to " + size);
        JobSettings s;
        s.SizeRule = SizeMode::PixelsKeepAspect;
        s.SizePixels = size;
        s.Filter = ListPosition(f.filter);
        s.Format = OutputFormat::Png;
        PhotoOptions ext;
        ext.KeepAlpha = true;
        const Bitmap out = ReadPng(test::EncodedThroughSteps(source, s, ext));
        ASSERT_EQ(out.layout(), PixelLayout::Bits32);
        int visible = 0, hidden = 0;
        for (int y = 0; y < out.height(); ++y) {
          for (int x = 0; x < out.width(); ++x) {
            if (out.row(y)[4 * x + 3] == 0) {
              ++hidden;
              continue;
            }
            ++visible;
            const Rgb c = out.pixel(x, y);
            const int got[3] = {c.r, c.g, c.b}, want[3] = {src.visible.r, src.visible.g, src.visible.b};
            for (int i = 0; i < 3; ++i) {
              ASSERT_GE(got[i], want[i] - 1) << x << "," << y << " channel " << i;
              ASSERT_LE(got[i], want[i] * (1 + f.overshoot) + 1) << x << "," << y << " channel " << i;
            }
          }
        }
        EXPECT_GT(visible, 0);
        EXPECT_GT(hidden, 0);
      }
    }
    // Formats that hold alpha keep the transparency as alpha, pixel for pixel
    // at the source's size.
    const struct {
      OutputFormat format;
      BmpBitDepth depth;
      ImageKind reader;
    } outputs[] = {{OutputFormat::Tif, BmpBitDepth::Bits24, ImageKind::Tiff},
                   {OutputFormat::Tga, BmpBitDepth::Bits24, ImageKind::Tga},
                   {OutputFormat::Bmp, BmpBitDepth::Bits32, ImageKind::Bmp},
                   {OutputFormat::Png, BmpBitDepth::Bits24, ImageKind::Png}};
    for (const auto& o : outputs) {
      SCOPED_TRACE(static_cast<int>(o.format));
      JobSettings s = SameSize(source, o.format);
      s.BmpDepth = o.depth;
      PhotoOptions ext;
      ext.KeepAlpha = true;
      const Bitmap out = DecodeImage(o.reader, test::EncodedThroughSteps(source, s, ext));
      ASSERT_TRUE(out.hasAlpha());
      ASSERT_EQ(out.width(), source.width());
      for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
          const bool keyed = source.pixel(x, y) == source.transparentColour();
          ASSERT_EQ(out.row(y)[4 * x + 3], keyed ? 0 : 255) << x << "," << y;
          if (!keyed) ASSERT_EQ(out.pixel(x, y), src.visible) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dravonel
