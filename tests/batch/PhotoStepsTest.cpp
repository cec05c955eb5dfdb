/*
 * Checks the photo steps around a picture's encoding: PreparePhoto turns and colour-converts a
 * loaded picture, FlattenForOutput removes transparency the output format cannot hold, and
 * FinishOutput adds the source's metadata to the encoded bytes. Most inputs are drawn in memory,
 * encoded into a scratch folder and tagged there by exiftool, then loaded again and compared as
 * pixels, raw bytes or tags. The steps report by their return value whether they changed anything,
 * and the tests check that value together with the data.
 */
#include "batch/PhotoSteps.h"
#include "batch/StepHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "formats/ImageDispatch.h"
#include "formats/JpegWriter.h"
#include "formats/PhotoMetadata.h"
#include "formats/PngWriter.h"
#include "formats/TiffWriter.h"
#include "imaging/Orientation.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunCommand;
using test::SamePixels;
using test::ShellQuote;
using test::TempDir;
using test::WriteFileBytes;

const fs::path kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// 16-pixel blocks of clearly different colours: JPEG keeps them apart, and any
// wrong turn moves a block onto another colour.
Bitmap Upright() {
  Bitmap b(48, 32, PixelLayout::Bits24);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) {
      // Numbers the blocks 0 to 5, three to a row: (20, 17) lies in block 1 * 3 + 1 = 4 and gets
      // red 200, green 90, blue 20.
      const int block = (y / 16) * 3 + x / 16;
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(block * 50), static_cast<uint8_t>(250 - block * 40),
                           static_cast<uint8_t>(block % 2 ? 230 : 20)});
    }
  }
  return b;
}

// Compares raw storage, so the layout must match as well as the colours. Size and layout come
// first, since memcmp takes its length from `a` alone. Alpha and transparent-colour flags are not
// looked at.
bool SameBytes(const Bitmap& a, const Bitmap& b) {
  return a.width() == b.width() && a.height() == b.height() && a.layout() == b.layout() &&
         std::memcmp(a.data(), b.data(), a.byteSize()) == 0;
}

// `arguments` goes to the shell as it is, so callers quote what the shell would act on, such as
// the < in -ICC_Profile<=, which would otherwise be a redirection.
int Exiftool(const std::string& arguments, const fs::path& file) {
  return RunCommand("exiftool -q -q -overwrite_original " + arguments + " " + ShellQuote(file.string()));
}

PhotoOptions AllOff() {
  PhotoOptions ext;
  ext.AutoOrient = false;
  ext.ColourToSrgb = false;
  ext.KeepMetadata = false;
  return ext;
}

// Block centres only: JPEG blurs the colour edges between blocks, in every
// orientation alike.
::testing::AssertionResult SameBlockCentres(const Bitmap& expected, const Bitmap& actual, int tolerance) {
  if (expected.width() != actual.width() || expected.height() != actual.height()) {
    return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height();
  }
  // Starts half a block in and steps a whole one: for 48 x 32 the samples are x = 8, 24, 40 at y =
  // 8, 24, one for each of the six blocks.
  for (int y = 8; y < expected.height(); y += 16) {
    for (int x = 8; x < expected.width(); x += 16) {
      const Rgb e = expected.pixel(x, y), a = actual.pixel(x, y);
      if (std::abs(e.r - a.r) > tolerance || std::abs(e.g - a.g) > tolerance || std::abs(e.b - a.b) > tolerance) {
        return ::testing::AssertionFailure() << "block at " << x << "," << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// One fixture turned the eight ways, each tagged by exiftool with the
// orientation that turns it back: every one loads upright.
TEST(PhotoSteps, EightOrientationsGiveTheSameUprightPixels) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  struct Format {
    const char* extension;
    std::function<std::vector<uint8_t>(const Bitmap&)> encode;
    bool lossy;
  };
  const Format formats[] = {
      {".jpg", [](const Bitmap& b) { return EncodeJpeg(b, 95); }, true},
      {".png", [](const Bitmap& b) { return EncodePng(b, 6); }, false},
      {".tif", [](const Bitmap& b) { return EncodeTiff(b); }, false},
  };
  TempDir dir;
  const Bitmap upright = Upright();
  auto fileFor = [&](const Format& format, int orientation) {
    return dir / ("photo" + std::to_string(orientation) + format.extension);
  };
  // One exiftool run tags all the files.
  std::string command = "exiftool -q -q -overwrite_original";
  for (const Format& format : formats) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      // Stores the pixels turned the way the tag will later undo, so the stored pictures differ
      // between orientations while the upright result is one and the same.
      WriteFileBytes(fileFor(format, orientation), format.encode(StoredForOrientation(upright, orientation)));
      // The # makes exiftool take the orientation as a number, and -execute ends one command so
      // that the next tag and file follow in the same process.
      command += " -Orientation#=" + std::to_string(orientation) + " " +
                 ShellQuote(fileFor(format, orientation).string()) + " -execute";
    }
  }
  ASSERT_EQ(0, RunCommand(command));

  for (const Format& format : formats) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(format.extension) + " orientation " + std::to_string(orientation));
      const fs::path file = fileFor(format, orientation);
      Bitmap picture = LoadImageFile(file.string());
      PreparePhoto(picture, test::SourceOf(file), test::PhotoOf(PhotoOptions{}));
      // JPEG may be off by 6 per channel at the block centres; PNG and TIFF are lossless here and
      // must match throughout.
      EXPECT_TRUE(format.lossy ? SameBlockCentres(upright, picture, 6) : SamePixels(upright, picture));
      // Orientation 6 swaps the sides, 32 x 48 stored against 48 x 32 upright, so an unwanted turn
      // would change the size as well.
      if (orientation == 6) {
        // Switched off, the picture stays as stored.
        Bitmap stored = LoadImageFile(file.string());
        const Bitmap loaded = stored;
        PhotoOptions off;
        off.AutoOrient = false;
        PreparePhoto(stored, test::SourceOf(file), test::PhotoOf(off));
        EXPECT_TRUE(SameBytes(stored, loaded));
      }
    }
  }
}

// With every switch off the hooks change nothing, whatever the source holds;
// with them on, a photo without metadata is not touched either.
TEST(PhotoSteps, NothingChangesWhenSwitchedOffOrWithoutMetadata) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  TempDir dir;
  const fs::path tagged = dir / "tagged.jpg", plain = dir / "plain.jpg", srgb = dir / "srgb.jpg";
  WriteFileBytes(tagged, EncodeJpeg(Upright(), 90));
  WriteFileBytes(plain, EncodeJpeg(Upright(), 90));
  WriteFileBytes(srgb, EncodeJpeg(Upright(), 90));
  // Gives the switches something to act on, an orientation, a maker, a position and a foreign
  // profile, so that unchanged bytes come from the switches being off.
  ASSERT_EQ(0, Exiftool("-Orientation#=6 -Make=Maker -GPSLatitude=1 " + ShellQuote("-ICC_Profile<=" + kAdobeRgb.string()),
                        tagged));
  // Metadata that asks for no change: already upright and already sRGB.
  ASSERT_EQ(0, Exiftool("-Orientation#=1 " + ShellQuote("-ICC_Profile<=/usr/share/color/icc/colord/sRGB.icc"), srgb));

  struct Case {
    fs::path source;
    PhotoOptions ext;
  };
  const Case cases[] = {{tagged, AllOff()}, {plain, PhotoOptions{}}, {srgb, PhotoOptions{}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.filename().string());
    Bitmap picture = LoadImageFile(c.source.string());
    const Bitmap loaded = picture;
    PreparePhoto(picture, test::SourceOf(c.source), test::PhotoOf(c.ext));
    EXPECT_TRUE(SameBytes(picture, loaded));
    for (OutputFormat format : {OutputFormat::Jpg, OutputFormat::Bmp, OutputFormat::Gif}) {
      EXPECT_FALSE(FlattenForOutput(picture, test::PhotoOf(c.ext, format, BmpBitDepth::Bits24)));
    }
    EXPECT_TRUE(SameBytes(picture, loaded));
    for (OutputFormat format : {OutputFormat::Jpg, OutputFormat::Png, OutputFormat::Tif}) {
      std::vector<uint8_t> encoded = format == OutputFormat::Jpg   ? EncodeJpeg(picture, 75)
                                     : format == OutputFormat::Png ? EncodePng(picture, 6)
                                                                   : EncodeTiff(picture);
      const std::vector<uint8_t> before = encoded;
      EXPECT_FALSE(FinishOutput(encoded, test::EncodeOf(c.ext, format), test::SourceOf(c.source), picture.width(), picture.height()));
      EXPECT_EQ(encoded, before);
    }
  }
}

TEST(PhotoSteps, ColourIsConvertedOnlyWhenAsked) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  TempDir dir;
  const fs::path file = dir / "adobe.jpg";
  WriteFileBytes(file, EncodeJpeg(Upright(), 90));
  ASSERT_EQ(0, Exiftool(ShellQuote("-ICC_Profile<=" + kAdobeRgb.string()), file));
  const Bitmap loaded = LoadImageFile(file.string());
  Bitmap converted = loaded;
  PreparePhoto(converted, test::SourceOf(file), test::PhotoOf(PhotoOptions{}));
  EXPECT_FALSE(SamePixels(loaded, converted, 3));  // Adobe RGB greens are far outside sRGB's
  PhotoOptions off;
  off.ColourToSrgb = false;
  Bitmap kept = loaded;
  PreparePhoto(kept, test::SourceOf(file), test::PhotoOf(off));
  EXPECT_TRUE(SameBytes(kept, loaded));
}

TEST(PhotoSteps, TransparencyIsFlattenedWhereTheOutputCannotKeepIt) {
  Bitmap alpha(2, 1, PixelLayout::Bits32);
  // Pixels are stored blue, green, red, alpha: byte 3 is the first pixel's alpha, byte 4 the
  // second's blue, and the second's alpha in byte 7 stays 0.
  alpha.row(0)[3] = 255;  // one opaque black pixel, one fully transparent one
  alpha.row(0)[4] = 10;   // whose hidden colour must not show
  alpha.setHasAlpha(true);
  Bitmap marked(2, 1, PixelLayout::Bits24);
  marked.setPixel(1, 0, Rgb{0, 255, 0});
  marked.setTransparent(true, Rgb{0, 255, 0});

  // What becomes of the mark: flattened, kept, or made alpha where alpha is kept.
  enum Mark { Flattened, Kept, Alpha };
  struct Case {
    OutputFormat format;
    BmpBitDepth depth;
    bool keepAlpha;
    bool flattensAlpha;
    Mark mark;
  };
  // The two kinds of transparency part ways here: PNG without alpha flattens alpha yet keeps the
  // marked colour, GIF does so even with KeepAlpha on, and BMP can hold alpha at 32 bits but not
  // at 24.
  const Case cases[] = {
      {OutputFormat::Jpg, BmpBitDepth::Bits24, false, true, Flattened},
      {OutputFormat::Jpg, BmpBitDepth::Bits24, true, true, Flattened},
      {OutputFormat::Pcx, BmpBitDepth::Bits24, true, true, Flattened},
      {OutputFormat::Wmf, BmpBitDepth::Bits24, true, true, Flattened},
      {OutputFormat::Bmp, BmpBitDepth::Bits24, true, true, Flattened},
      {OutputFormat::Bmp, BmpBitDepth::Bits32, true, false, Alpha},
      {OutputFormat::Bmp, BmpBitDepth::Bits32, false, true, Flattened},
      {OutputFormat::Png, BmpBitDepth::Bits24, false, true, Kept},
      {OutputFormat::Png, BmpBitDepth::Bits24, true, false, Alpha},
      {OutputFormat::Tif, BmpBitDepth::Bits24, true, false, Alpha},
      {OutputFormat::Tif, BmpBitDepth::Bits24, false, true, Flattened},
      {OutputFormat::Tga, BmpBitDepth::Bits24, true, false, Alpha},
      {OutputFormat::Ico, BmpBitDepth::Bits24, true, false, Alpha},
      {OutputFormat::Gif, BmpBitDepth::Bits24, false, true, Kept},
      {OutputFormat::Gif, BmpBitDepth::Bits24, true, true, Kept},
  };
  PhotoOptions ext;
  ext.Background = Rgb{255, 0, 255};
  for (const Case& c : cases) {
    // Format times ten plus the switch; the depth is left out, so the two BMP rows with KeepAlpha
    // on give the same number.
    SCOPED_TRACE(static_cast<int>(c.format) * 10 + (c.keepAlpha ? 1 : 0));
    ext.KeepAlpha = c.keepAlpha;
    Bitmap a = alpha;
    EXPECT_EQ(FlattenForOutput(a, test::PhotoOf(ext, c.format, c.depth)), c.flattensAlpha);
    // Where alpha survives, the hidden blue of 10 must still be there; where it does not, the
    // background must cover it completely.
    EXPECT_EQ(a.pixel(1, 0), c.flattensAlpha ? ext.Background : (Rgb{0, 0, 10}));
    EXPECT_EQ(a.pixel(0, 0), (Rgb{0, 0, 0}));
    Bitmap m = marked;
    // Returns true for a mark turned into alpha as well as for a flattened one: either way the
    // picture was altered.
    EXPECT_EQ(FlattenForOutput(m, test::PhotoOf(ext, c.format, c.depth)), c.mark != Kept);
    EXPECT_EQ(m.pixel(1, 0), c.mark == Flattened ? ext.Background : (Rgb{0, 255, 0}));
    EXPECT_EQ(m.transparent(), c.mark == Kept);
    EXPECT_EQ(m.hasAlpha(), c.mark == Alpha);
    if (c.mark == Alpha) {
      // The picture now has four bytes a pixel: the unmarked pixel gets alpha 255 and the marked
      // green one 0.
      EXPECT_EQ(m.row(0)[3], 255);
      EXPECT_EQ(m.row(0)[7], 0);
    }
  }
}

// Metadata kept: the output reads as the source for date, camera and lens,
// upright, without GPS; the orientation tag stays when the pixels were not
// turned, and the profile travels only with unconverted colours.
TEST(PhotoSteps, MetadataFollowsTheSwitches) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  TempDir dir;
  const fs::path source = dir / "source.jpg";
  WriteFileBytes(source, EncodeJpeg(Upright(), 90));
  ASSERT_EQ(0, Exiftool("-Make=Maker -Model=Camera -LensModel=Lens -DateTimeOriginal='2023:01:02 03:04:05' "
                        "-Orientation#=6 -GPSLatitude=12.5 -GPSLatitudeRef=N " +
                            ShellQuote("-ICC_Profile<=" + kAdobeRgb.string()),
                        source));
  const std::string sourceTags =
      test::CommandOutput("exiftool -s -s -Make -Model -LensModel -DateTimeOriginal " + ShellQuote(source.string()));
  // Without this, two empty exiftool outputs would compare equal below.
  ASSERT_NE(sourceTags.find("LensModel"), std::string::npos);

  struct Case {
    bool autoOrient, colour, keepGps;
    int orientation;
  };
  // With turning on, the tag is reset to 1, since a viewer would otherwise turn upright pixels
  // again; with it off the source's 6 stays.
  const Case cases[] = {{true, true, false, 1}, {false, false, true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    PhotoOptions ext;
    ext.KeepMetadata = true;
    ext.AutoOrient = c.autoOrient;
    ext.ColourToSrgb = c.colour;
    ext.KeepGps = c.keepGps;
    // A fresh encode holds none of the source's tags, so whatever is read back was put there by
    // FinishOutput.
    std::vector<uint8_t> encoded = EncodeJpeg(Upright(), 80);
    ASSERT_TRUE(FinishOutput(encoded, test::EncodeOf(ext, OutputFormat::Jpg), test::SourceOf(source), 48, 32));
    const fs::path output = dir / "out.jpg";
    WriteFileBytes(output, encoded);
    EXPECT_EQ(test::CommandOutput("exiftool -s -s -Make -Model -LensModel -DateTimeOriginal " +
                                  ShellQuote(output.string())),
              sourceTags);
    const std::string rest =
        test::CommandOutput("exiftool -s -s -n -Orientation -GPSLatitude " + ShellQuote(output.string()));
    EXPECT_NE(rest.find("Orientation: " + std::to_string(c.orientation) + "\n"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("GPSLatitude") != std::string::npos, c.keepGps) << rest;
    // With conversion on, the Adobe RGB profile must go, or converted pixels would be read as
    // Adobe RGB.
    EXPECT_EQ(ReadPhotoMetadata(output.string()).iccProfile.empty(), c.colour);
  }

  PhotoOptions ext;
  ext.KeepMetadata = true;
  // A BMP output gets no metadata even with KeepMetadata on and a tagged source.
  std::vector<uint8_t> bmp(100, 0x42);
  EXPECT_FALSE(FinishOutput(bmp, test::EncodeOf(ext, OutputFormat::Bmp), test::SourceOf(source), 48, 32));
}

}  // namespace
}  // namespace dravonel
