#include "imaging/ColourManagement.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <filesystem>

#include "formats/ImageDispatch.h"
#include "formats/JpegWriter.h"
#include "formats/PhotoMetadata.h"
#include "formats/TiffReader.h"
#include "formats/TiffWriter.h"
#include "support/CmykProfile.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::SamePixels;
using test::ShellQuote;
using test::TempDir;
using test::WriteFileBytes;

const fs::path kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const fs::path kSrgbFiles[] = {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc"};

std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// Display P3: the DCI-P3 primaries with the D65 white and the sRGB tone curve.
std::vector<uint8_t> DisplayP3Profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const double srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return SaveProfile(profile);
}

// Saturated and mid colours, where wide-gamut and sRGB differ most.
Bitmap ColourChart(PixelLayout layout = PixelLayout::Bits24) {
  Bitmap b(32, 16, layout);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(255 - y * 16),
                           static_cast<uint8_t>((x * 5 + y * 11) % 256)});
    }
  }
  if (layout == PixelLayout::Bits32) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 32; ++x) b.row(y)[4 * x + 3] = static_cast<uint8_t>(x * 7 + y);
    }
  }
  return b;
}

bool SameBytes(const Bitmap& a, const Bitmap& b) {
  return a.byteSize() == b.byteSize() && std::memcmp(a.data(), b.data(), a.byteSize()) == 0 &&
         a.palette() == b.palette();
}

// A wide-gamut JPEG (profile embedded by exiftool) gives the pixels that
// LittleCMS's own tificc gives for its decoded pixels, within one level.
TEST(ColourManagement, WideGamutJpegMatchesLittleCmsTool) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  DRAVONEL_REQUIRE_COMMAND("tificc");
  TempDir dir;
  WriteFileBytes(dir / "p3.icc", DisplayP3Profile());
  std::vector<std::pair<std::string, fs::path>> profiles = {{"Display P3", dir / "p3.icc"}};
  if (fs::exists(kAdobeRgb)) profiles.push_back({"Adobe RGB", kAdobeRgb});
  for (const auto& [name, profile] : profiles) {
    SCOPED_TRACE(name);
    const fs::path jpeg = dir / "photo.jpg";
    WriteFileBytes(jpeg, EncodeJpeg(ColourChart(), 95));
    ASSERT_EQ(0, test::RunCommand("exiftool -q -overwrite_original " + ShellQuote("-ICC_Profile<=" + profile.string()) +
                                  " " + ShellQuote(jpeg.string())));
    Bitmap picture = LoadImageFile(jpeg.string());
    const Bitmap decoded = picture;

    const PhotoMetadata meta = ReadPhotoMetadata(jpeg.string());
    ASSERT_EQ(meta.iccProfile, ReadFileBytes(profile));
    ASSERT_TRUE(ConvertToSrgb(picture, meta.iccProfile));

    WriteFileBytes(dir / "decoded.tif", EncodeTiff(decoded));
    ASSERT_EQ(0, test::RunCommand("tificc -t0 " + ShellQuote("-i" + profile.string()) + " " +
                                  ShellQuote((dir / "decoded.tif").string()) + " " +
                                  ShellQuote((dir / "reference.tif").string())));
    const Bitmap reference = ReadTiff(ReadFileBytes(dir / "reference.tif"));
    EXPECT_TRUE(SamePixels(reference, picture, 1));
    EXPECT_FALSE(SamePixels(decoded, picture, 2));  // the conversion did something
  }
}

TEST(ColourManagement, SrgbOrNoOrUnusableProfileCostsNothing) {
  std::vector<std::vector<uint8_t>> profiles = {{}, std::vector<uint8_t>(10, 0x41), std::vector<uint8_t>(4096, 0)};
  for (const fs::path& file : kSrgbFiles) {
    if (fs::exists(file)) {
      profiles.push_back(ReadFileBytes(file));
      EXPECT_TRUE(IsSrgbProfile(profiles.back())) << file;
    }
  }
  profiles.push_back(SaveProfile(cmsCreate_sRGBProfile()));
  EXPECT_TRUE(IsSrgbProfile(profiles.back()));
  // A real profile cut short, and one of a colour space pictures do not have.
  std::vector<uint8_t> cut = DisplayP3Profile();
  cut.resize(cut.size() / 2);
  profiles.push_back(cut);
  profiles.push_back(SaveProfile(cmsCreateLab4Profile(nullptr)));

  for (const auto& profile : profiles) {
    Bitmap picture = ColourChart();
    EXPECT_FALSE(ConvertToSrgb(picture, profile)) << profile.size();
    EXPECT_TRUE(SameBytes(picture, ColourChart()));
  }
  EXPECT_FALSE(IsSrgbProfile(DisplayP3Profile()));
}

TEST(ColourManagement, EveryLayoutConvertsLikeTwentyFourBits) {
  const std::vector<uint8_t> p3 = DisplayP3Profile();
  Bitmap reference = ColourChart();
  ASSERT_TRUE(ConvertToSrgb(reference, p3));

  // The fourth byte is kept as it was.
  Bitmap four = ColourChart(PixelLayout::Bits32);
  ASSERT_TRUE(ConvertToSrgb(four, p3));
  EXPECT_TRUE(SamePixels(reference, four));
  for (int x = 0; x < 32; ++x) EXPECT_EQ(four.row(3)[4 * x + 3], x * 7 + 3);

  // A palette picture has its palette converted, and its transparency mark with it.
  Bitmap palette(2, 1, PixelLayout::Bits8);
  palette.setPalette({ColourChart().pixel(31, 0), ColourChart().pixel(5, 9)});
  palette.setIndex(1, 0, 1);
  palette.setTransparent(true, ColourChart().pixel(5, 9));
  ASSERT_TRUE(ConvertToSrgb(palette, p3));
  EXPECT_EQ(palette.pixel(0, 0), reference.pixel(31, 0));
  EXPECT_EQ(palette.pixel(1, 0), reference.pixel(5, 9));
  EXPECT_EQ(palette.transparentColour(), reference.pixel(5, 9));

  // 16-bit pictures have no place for a profile: left as they are.
  Bitmap sixteen = ColourChart(PixelLayout::Bits16);
  EXPECT_FALSE(ConvertToSrgb(sixteen, p3));
  EXPECT_TRUE(SameBytes(sixteen, ColourChart(PixelLayout::Bits16)));
}

TEST(ColourManagement, GreyProfileConvertsAGreyPalette) {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.0);  // linear grey: mid grey is light in sRGB
  const std::vector<uint8_t> grey = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  cmsFreeToneCurve(gamma);
  Bitmap picture(2, 1, PixelLayout::Bits8);
  picture.setPalette({Rgb{0, 0, 0}, Rgb{128, 128, 128}});
  picture.setIndex(1, 0, 1);
  ASSERT_TRUE(ConvertToSrgb(picture, grey));
  const Rgb mid = picture.pixel(1, 0);
  EXPECT_NEAR(mid.g, 188, 2);  // sRGB encoding of linear 0.5
  EXPECT_NEAR(mid.r, mid.g, 1);
  EXPECT_NEAR(mid.b, mid.g, 1);
  EXPECT_EQ(picture.pixel(0, 0), (Rgb{0, 0, 0}));

  // A colour palette is not grey: a grey profile cannot describe it.
  Bitmap colour(1, 1, PixelLayout::Bits8);
  colour.setPalette({Rgb{200, 10, 10}});
  EXPECT_FALSE(ConvertToSrgb(colour, grey));
}

// A CMYK profile that maps every ink mix to one Lab colour, so the result
// shows whether the profile was used.
std::vector<uint8_t> ConstantCmykProfile(const cmsCIELab& lab) {
  return test::CmykProfile([lab](double, double, double, double) { return lab; }, 2);
}

TEST(ColourManagement, CmykRowsBecomeSrgb) {
  // Without a profile each ink takes away its share of the light.  Samples
  // are cyan, magenta, yellow, black; the Adobe form stores 255 - ink.
  struct Case {
    std::array<uint8_t, 4> ink;
    Rgb expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {255, 255, 255}}, {{255, 255, 255, 0}, {0, 0, 0}},   {{0, 0, 0, 255}, {0, 0, 0}},
      {{255, 0, 0, 0}, {0, 255, 255}}, {{0, 128, 0, 128}, {127, 63, 127}}, {{51, 102, 153, 0}, {204, 153, 102}},
  };
  const CmykToSrgb plain({}, false), adobe({}, true);
  EXPECT_FALSE(plain.usesProfile());
  for (const Case& c : cases) {
    uint8_t bgr[3];
    plain.ConvertRow(c.ink.data(), bgr, 1);
    EXPECT_EQ((Rgb{bgr[2], bgr[1], bgr[0]}), c.expected) << int(c.ink[0]) << " " << int(c.ink[3]);
    const uint8_t inverted[4] = {static_cast<uint8_t>(255 - c.ink[0]), static_cast<uint8_t>(255 - c.ink[1]),
                                 static_cast<uint8_t>(255 - c.ink[2]), static_cast<uint8_t>(255 - c.ink[3])};
    adobe.ConvertRow(inverted, bgr, 1);
    EXPECT_EQ((Rgb{bgr[2], bgr[1], bgr[0]}), c.expected);
  }

  // With a CMYK profile the profile decides; an RGB profile cannot be used for CMYK.
  const CmykToSrgb profiled(ConstantCmykProfile(cmsCIELab{53.24, 80.09, 67.20}), true);  // sRGB red
  ASSERT_TRUE(profiled.usesProfile());
  // (Paper white, no ink at all, stays white whatever the profile says.)
  const uint8_t row[8] = {0, 0, 0, 0, 100, 50, 200, 30};
  uint8_t out[6];
  profiled.ConvertRow(row, out, 2);
  for (int x = 0; x < 2; ++x) {
    EXPECT_NEAR(out[3 * x + 2], 255, 8);  // perceptual intent: close to, not exactly, red
    EXPECT_NEAR(out[3 * x + 1], 0, 8);
    EXPECT_NEAR(out[3 * x + 0], 0, 8);
  }
  EXPECT_FALSE(CmykToSrgb(DisplayP3Profile(), false).usesProfile());
}

}  // namespace
}  // namespace dravonel
