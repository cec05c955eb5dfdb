// Pictures loaded shrunk band by band against the whole path (DecodeSource,
// ProcessPicture): the same picture after the resize and the same output,
// or no banded load at all.

#include "batch/BandedLoad.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "batch/StepHelpers.h"
#include "formats/JpegWriter.h"
#include "formats/PhotoMetadata.h"
#include "formats/PngWriter.h"
#include "platform/BmpCodec.h"
#include "support/CmykProfile.h"
#include "support/InkJpeg.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

using Bytes = std::vector<uint8_t>;

// Gradients across and down, a checkerboard in blue, and noise of 0 to 39 on top. The sums stay
// inside a byte: red and green reach at most 199 + 39 = 238. The generator is seeded, so equal
// arguments give equal pictures on every run.
Bitmap Colourful(int w, int h, uint32_t seed) {
  Bitmap b(w, h, PixelLayout::Bits24);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int noise = static_cast<int>(rng() % 40);
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 200 / w + noise), static_cast<uint8_t>(y * 200 / h + noise),
                           static_cast<uint8_t>(((x / 8 + y / 8) % 2) ? 230 - noise : 20 + noise)});
    }
  }
  return b;
}

// Saves twice: the call without a buffer only reports the size, the second fills the bytes. The
// profile is closed here, so callers pass one they have just made and must not use it again.
Bytes ProfileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// Wide primaries and gamma 1.8: far enough from sRGB that every pixel moves.
Bytes WideRgbProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.70, 0.29, 1.0}, {0.17, 0.79, 1.0}, {0.13, 0.05, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  Bytes bytes = ProfileBytes(cmsCreateRGBProfile(&white, &primaries, curves));
  // The three channels share this one curve, so it is freed once, after the profile has been
  // written out.
  cmsFreeToneCurve(gamma);
  return bytes;
}

Bytes GreyProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.5);
  Bytes bytes = ProfileBytes(cmsCreateGrayProfile(&white, gamma));
  cmsFreeToneCurve(gamma);
  return bytes;
}

// Works on its own copy of the encoded file, so the caller's bytes stay free of the profile. A
// failed embedding marks the test as failed but still returns the bytes.
Bytes WithProfile(Bytes encoded, const Bytes& icc) {
  MetadataRequest request;
  request.iccProfile = icc;
  EXPECT_TRUE(EmbedMetadata(encoded, {}, request));
  return encoded;
}

// A JPEG with an EXIF block that holds only the orientation.
Bytes WithOrientation(Bytes jpeg, int orientation) {
  // After the Exif mark comes a little-endian TIFF header whose directory starts at offset 8, with
  // one entry: tag 0x0112, type 3 (short), count 1, then the orientation. The last four zeros say
  // that no directory follows.
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                      static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
  // A segment's length counts its own two bytes but not the marker: 32 bytes of EXIF give 34. The
  // high byte can stay 0 only while the block is this small.
  Bytes app1 = {0xFF, 0xE1, 0, static_cast<uint8_t>(exif.size() + 2)};
  app1.insert(app1.end(), exif.begin(), exif.end());
  // Goes in right after the two-byte start-of-image marker, ahead of every other segment,
  // including a profile embedded earlier.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// The extension is given apart from the bytes, so a test can pair a name with contents of another
// format.
LoadedSource SourceOf(const std::string& extension, Bytes bytes) {
  return LoadedSource(extension, std::make_shared<const Bytes>(std::move(bytes)));
}

struct Source {
  std::string name;
  LoadedSource loaded;
};

// One source for each kind of file that must load in bands. The main test asserts a banded load
// for every entry under every rule in kRules, so a file that has to take the whole path does not
// belong here.
std::vector<Source> Sources() {
  const Bitmap picture = Colourful(97, 61, 1);
  std::vector<Source> out;
  out.push_back({"PNG RGB", SourceOf(".png", EncodePng(picture, 1))});
  out.push_back({"PNG RGB with a profile", SourceOf(".png", WithProfile(EncodePng(picture, 1), WideRgbProfile()))});

  Bitmap palette(97, 61, PixelLayout::Bits8);
  std::mt19937 rng(2);
  for (int y = 0; y < 61; ++y) {
    // Indices run from 0 to 19 + 20 + 2 = 41, so entry 7, marked transparent below, does occur in
    // the picture.
    for (int x = 0; x < 97; ++x) palette.setIndex(x, y, (x / 5 + y / 3 + static_cast<int>(rng() % 3)) % 256);
  }
  // The mark goes on a copy, because the unmarked palette picture is used again for the next two
  // sources.
  Bitmap marked = palette;
  marked.setTransparent(true, marked.palette()[7]);
  out.push_back({"PNG palette with a mark", SourceOf(".png", EncodePng(marked, 1))});
  out.push_back({"PNG palette with a profile", SourceOf(".png", WithProfile(EncodePng(palette, 1), WideRgbProfile()))});
  Bitmap greys = palette;
  for (size_t i = 0; i < greys.palette().size(); ++i) {
    const auto v = static_cast<uint8_t>(i);
    greys.palette()[i] = Rgb{v, v, v};
  }
  out.push_back({"PNG grey palette with a grey profile", SourceOf(".png", WithProfile(EncodePng(greys, 1), GreyProfile()))});

  Bitmap alpha(97, 61, PixelLayout::Bits32);
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 97; ++x) {
      const Rgb c = picture.pixel(x, y);
      uint8_t* p = alpha.row(y) + 4 * x;
      // Bytes are in blue, green, red, alpha order. The left 30 columns are fully transparent but
      // keep their colours; from there alpha sweeps the range and wraps, for example 210 at x = 30
      // and 3 at x = 37 in the top row.
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = static_cast<uint8_t>(x < 30 ? 0 : (x * 7 + y * 3) % 256);
    }
  }
  alpha.setHasAlpha(true);
  out.push_back({"PNG RGBA with a profile", SourceOf(".png", WithProfile(EncodePng(alpha, 1, true), WideRgbProfile()))});

  out.push_back({"PNG RGB, tall", SourceOf(".png", EncodePng(Colourful(61, 150, 6), 1))});
  out.push_back({"JPEG, wide", SourceOf(".jpg", EncodeJpeg(Colourful(203, 37, 7), 90))});

  const Bytes jpeg = EncodeJpeg(picture, 85);
  out.push_back({"JPEG", SourceOf(".jpg", jpeg)});
  // The cut leaves the header whole and lets the image data run out. A picture is still expected,
  // and both paths must report the same damage text.
  out.push_back({"JPEG cut short", SourceOf(".jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3)))});
  out.push_back({"JPEG with a profile", SourceOf(".jpeg", WithProfile(jpeg, WideRgbProfile()))});
  out.push_back({"JPEG upright by its tag", SourceOf(".jpg", WithOrientation(jpeg, 1))});
  // Every turn and mirror, made as the rows come.
  out.push_back({"JPEG mirrored by its tag", SourceOf(".jpg", WithOrientation(jpeg, 2))});
  out.push_back({"JPEG turned half-way, with a profile", SourceOf(".jpg", WithOrientation(WithProfile(jpeg, WideRgbProfile()), 3))});
  out.push_back({"JPEG upside down by its tag", SourceOf(".jpg", WithOrientation(EncodeJpeg(Colourful(120, 90, 9), 90), 4))});
  // Tags 5 to 8 swap the sides: the 97 by 61 picture stands 61 by 97 once upright, and rows of the
  // file become columns of the result.
  out.push_back({"JPEG transposed by its tag", SourceOf(".jpg", WithOrientation(jpeg, 5))});
  out.push_back({"JPEG turned right, with a profile", SourceOf(".jpg", WithOrientation(WithProfile(jpeg, WideRgbProfile()), 6))});
  out.push_back({"JPEG transversed by its tag", SourceOf(".jpg", WithOrientation(EncodeJpeg(Colourful(120, 90, 8), 90), 7))});
  out.push_back({"grey JPEG turned left", SourceOf(".jpg", WithOrientation(test::WriteJpegWith(picture, true, false), 8))});
  out.push_back({"grey JPEG with a grey profile", SourceOf(".jpg", WithProfile(test::WriteJpegWith(picture, true, false), GreyProfile()))});
  out.push_back({"progressive JPEG", SourceOf(".jpg", test::WriteJpegWith(picture, false, true))});
  const Bytes ink = test::WriteInkJpeg(test::AdobeInkFor(picture), 97, 61, true);
  out.push_back({"YCCK JPEG", SourceOf(".jpg", ink)});
  out.push_back({"YCCK JPEG with a CMYK profile", SourceOf(".jpg", test::WriteInkJpeg(test::AdobeInkFor(picture), 97, 61, true, test::PrintingProfile()))});
  return out;
}

// The value is a pixel count, a percentage or, for a custom size, the width; the height is filled
// in only for custom sizes.
struct Rule {
  const char* name;
  SizeMode rule;
  std::string value, height;
  FitMode fit = FitMode::Stretch;
  int32_t sharpness = 1;
};

// Tests pick entries 0, 4 and 6 by position, so new rules belong at the end. Each must shrink
// every source: the custom stretch to 60 columns only just does so for those 61 wide. On the 97 by
// 61 picture, filling 17 by 29 trims columns and filling 40 by 10 trims rows.
const Rule kRules[] = {
    {"40 pixels", SizeMode::PixelsKeepAspect, "40", ""},
    {"37 percent, sharpened", SizeMode::PercentKeepAspect, "37", "", FitMode::Stretch, 6},
    {"custom stretch", SizeMode::Custom, "60", "9"},
    {"custom fit", SizeMode::Custom, "50", "50", FitMode::Fit},
    {"custom pad", SizeMode::Custom, "30", "30", FitMode::Pad, 3},
    {"custom fill, centre columns", SizeMode::Custom, "17", "29", FitMode::Fill},
    {"custom fill, centre rows", SizeMode::Custom, "40", "10", FitMode::Fill},
};

FileInputs InputsFor(const Rule& rule, ResampleFilter filter, OutputTarget target, bool switches) {
  FileInputs in;
  in.resize.rule = rule.rule;
  in.resize.value = rule.value;
  in.resize.height = rule.height;
  in.resize.fit = rule.fit;
  in.resize.crop = CropMode::Centre;
  // Differs from the photo background set below, so padding and flattened transparency cannot be
  // mistaken for each other.
  in.resize.background = Rgb{10, 200, 30};
  in.resize.filter = static_cast<int32_t>(filter);
  in.resize.sharpness = rule.sharpness;
  in.photo.autoOrient = switches;
  in.photo.colourToSrgb = switches;
  in.photo.background = Rgb{250, 240, 5};
  // PNG keeps alpha and the transparent colour, GIF only the transparent colour, and JPEG neither,
  // so the three targets put the same source through different treatment of transparency.
  in.photo.keepAlpha = target == OutputTarget::Png;
  in.photo.keepTransparentColour = target == OutputTarget::Png || target == OutputTarget::Gif;
  in.encode.target = target;
  in.encode.quality = 80;
  in.encode.pngLevel = 1;
  return in;
}

struct Whole {
  PictureWork work;
  std::string damage;
};

// The reference result. The plan supplies both the decode options and the upright size, so with
// shrink-on-load this path decodes at the planned scale while the size rule still gets the full
// measurements.
Whole WholePath(const LoadedSource& source, const FileInputs& in, int threads) {
  Whole whole;
  const LoadPlan plan = PlanLoad(in, source, threads);
  Bitmap picture = DecodeSource(source, &whole.damage, plan.decode);
  whole.work = ProcessPicture(std::move(picture), source, in, nullptr, nullptr, threads, plan.uprightSize);
  return whole;
}

TEST(BandedLoad, GivesTheWholePathsPictureAndOutput) {
  const ResampleFilter filters[] = {ResampleFilter::Box,     ResampleFilter::Hermite,  ResampleFilter::Triangle,
                                    ResampleFilter::Bell,    ResampleFilter::BSpline,  ResampleFilter::Lanczos3,
                                    ResampleFilter::Mitchell};
  // Every source under every rule, output and photo switch; the filters,
  // thread counts and band heights taken in turn.
  int banded = 0;
  for (const Source& source : Sources()) {
    for (const Rule& rule : kRules) {
      for (OutputTarget target : {OutputTarget::Png, OutputTarget::Jpg, OutputTarget::Gif}) {
        for (bool switches : {true, false}) {
          {
            // The count of loads so far picks the combination. Threads and band heights repeat
            // every 6 loads and filters every 7, so 42 loads in a row meet every mix. Load 9, for
            // example, gets Triangle, 2 threads and bands of 8.
            const ResampleFilter filter = filters[static_cast<size_t>(banded) % std::size(filters)];
            const FileInputs in = InputsFor(rule, filter, target, switches);
            const int threads = 1 + banded % 2;
            // Starts non-empty to show that the load replaces old text: for an undamaged source it
            // must end up as empty as the whole path's.
            std::string damage = "left over";
            const int bandRows = (banded / 2) % 3 * 8;  // 0 (one band here), 8, 16
            SCOPED_TRACE(source.name + ", " + rule.name + ", filter " + std::to_string(static_cast<int>(filter)) +
                         ", output " + std::to_string(static_cast<int>(target)) + (switches ? ", photo steps" : "") +
                         ", threads " + std::to_string(threads) + ", bands of " + std::to_string(bandRows));
            std::optional<Bitmap> shrunk = LoadShrunk(source.loaded, in, threads, &damage, bandRows);
            ASSERT_TRUE(shrunk);
            ++banded;
            const Whole whole = WholePath(source.loaded, in, threads);
            ASSERT_EQ(whole.work.failure.kind, StepFailure::Kind::None) << whole.work.failure.reason;
            EXPECT_TRUE(test::SameBitmap(whole.work.picture, *shrunk));
            EXPECT_EQ(damage, whole.damage);
            // Runs the steps after the resize on the banded picture, and the encoded bytes must
            // match too. This moves the picture away, so it has to follow the comparison above.
            const PictureWork rest = ProcessResizedPicture(std::move(*shrunk), source.loaded, in, nullptr, nullptr);
            EXPECT_TRUE(rest.encoded == whole.work.encoded);
          }
        }
      }
    }
  }
  // Guards against an empty list of sources or rules, with which the loops would pass without
  // checking anything.
  EXPECT_GT(banded, 0);
}

// Shrink-on-load: the JPEG's rows come from libjpeg's scaled decode, and the
// size rule still measures the full picture.
TEST(BandedLoad, ShrinkOnLoadGivesTheWholePathsPicture) {
  const Bytes jpeg = EncodeJpeg(Colourful(400, 300, 11), 85);
  std::vector<Rule> rules(std::begin(kRules), std::end(kRules));
  // Makes 80 by 60 from the upright 400 by 300. Measuring a half-size decode instead would give 40
  // by 30, so a mix-up shows in the size.
  rules.push_back({"20 percent of the full size", SizeMode::PercentKeepAspect, "20", ""});
  int scaled = 0;
  for (int orientation : {1, 3, 6}) {
    const LoadedSource source = SourceOf(".jpg", WithOrientation(jpeg, orientation));
    for (const Rule& rule : rules) {
      FileInputs in = InputsFor(rule, ResampleFilter::Lanczos3, OutputTarget::Jpg, true);
      in.resize.shrinkOnLoad = true;
      SCOPED_TRACE(std::string(rule.name) + ", orientation " + std::to_string(orientation));
      const std::optional<Bitmap> shrunk = LoadShrunk(source, in, 1, nullptr, 16);
      ASSERT_TRUE(shrunk);
      const Whole whole = WholePath(source, in, 1);
      EXPECT_TRUE(test::SameBitmap(whole.work.picture, *shrunk));
      // Counts the cases where the plan really asks for a reduced decode. Without the minimum
      // below, the 24 cases could all pass at full scale and prove nothing about shrink-on-load.
      if (PlanLoad(in, source, 1).decode.scaleDenominator > 1) ++scaled;
    }
  }
  EXPECT_GE(scaled, 9);
}

// Several outputs from one reading of the rows (output variants): each gets
// the picture it gets alone, whatever the others' windows and band heights;
// outputs that disagree on the photo steps are not read together.
TEST(BandedLoad, SeveralOutputsFromOneReadingGiveEachItsOwnPicture) {
  for (const Source& source : Sources()) {
    SCOPED_TRACE(source.name);
    // The three differ in size rule, filter and sharpness but share the photo switches, as one
    // reading requires.
    const FileInputs small = InputsFor(kRules[0], ResampleFilter::Lanczos3, OutputTarget::Jpg, true);
    const FileInputs pad = InputsFor(kRules[4], ResampleFilter::Mitchell, OutputTarget::Jpg, true);
    const FileInputs fill = InputsFor(kRules[6], ResampleFilter::Box, OutputTarget::Jpg, true);
    std::string damage = "left over";
    std::vector<Bitmap> each = LoadShrunkEach(source.loaded, {&small, &pad, &fill}, 2, &damage);
    ASSERT_EQ(each.size(), 3u);
    size_t k = 0;
    for (const FileInputs* in : {&small, &pad, &fill}) {
      std::string alone;
      const std::optional<Bitmap> picture = LoadShrunk(source.loaded, *in, 2, &alone);
      ASSERT_TRUE(picture);
      // Results come back in the order of the inputs, so the index moves along with the list.
      EXPECT_TRUE(test::SameBitmap(*picture, each[k++]));
      EXPECT_EQ(damage, alone);
    }
    // Differs from the first input only in the photo switches; an empty result means that the
    // joint reading was declined.
    const FileInputs other = InputsFor(kRules[0], ResampleFilter::Lanczos3, OutputTarget::Jpg, false);
    EXPECT_TRUE(LoadShrunkEach(source.loaded, {&small, &other}, 1).empty());
  }
}

TEST(BandedLoad, TakesTheWholePathWhenItWouldNotGiveTheSamePicture) {
  const Bitmap picture = Colourful(97, 61, 3);
  const Bytes jpeg = EncodeJpeg(picture, 85);
  const LoadedSource plain = SourceOf(".jpg", jpeg);
  const FileInputs shrink = InputsFor(kRules[0], ResampleFilter::Mitchell, OutputTarget::Jpg, true);
  // The unchanged inputs must load in bands, otherwise the refusals below would prove nothing.
  ASSERT_TRUE(LoadShrunk(plain, shrink, 1));

  // Copies the working inputs and alters the copy, so each case departs from them only in what its
  // lambda sets.
  const auto with = [&](auto change) {
    FileInputs in = shrink;
    change(in);
    return in;
  };
  const Bitmap big = Colourful(400, 300, 4);
  const Bytes interlaced = [&] {
    Bytes png = EncodePng(big, 1);
    // Skips the 8-byte signature, the chunk's length and type, and 12 bytes of header data to
    // reach the last header byte, at offset 28.
    png[8 + 8 + 12] = 1;  // IHDR's interlace method: the rows no longer follow each other
    // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12, and is stored
    // high byte first at 29. Left stale, it could get the file turned down for a bad checksum
    // instead of for interlacing.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int k = 0; k < 4; ++k) png[29 + static_cast<size_t>(k)] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    return png;
  }();
  const struct {
    const char* name;
    LoadedSource source;
    FileInputs inputs;
  } cases[] = {
      {"no resize", plain, with([](FileInputs& in) { in.resize.rule = SizeMode::NoResize; })},
      {"plain stretch", plain, with([](FileInputs& in) { in.resize.filter = static_cast<int32_t>(ResampleFilter::NoFilter); })},
      {"larger", plain, with([](FileInputs& in) { in.resize.value = "200"; })},
      {"kept by shrink-only", plain, with([](FileInputs& in) {
         in.resize.value = "200";
         in.resize.shrinkOnly = true;
       })},
      {"smart crop", plain, with([](FileInputs& in) {
         // A fill to 20 by 30 shrinks this picture much like the centred fills in kRules, which do
         // load in bands; the smart crop is what sets this case apart.
         in.resize.rule = SizeMode::Custom;
         in.resize.fit = FitMode::Fill;
         in.resize.crop = CropMode::Smart;
         in.resize.value = "20";
         in.resize.height = "30";
       })},
      {"a size the rule cannot make", plain, with([](FileInputs& in) { in.resize.value = "x"; })},
      {"interlaced PNG", SourceOf(".png", interlaced), shrink},
      {"BMP", SourceOf(".bmp", EncodeBmp(picture, false)), shrink},
      {"PNG named .jpg", SourceOf(".jpg", EncodePng(picture, 1)), shrink},
      {"header refused", SourceOf(".jpg", Bytes(jpeg.begin(), jpeg.begin() + 30)), shrink},
  };
  // Each case must return nothing rather than throw, even the JPEG cut to 30 bytes; an exception
  // here would fail the test.
  for (const auto& c : cases) EXPECT_FALSE(LoadShrunk(c.source, c.inputs, 1)) << c.name;

  EXPECT_TRUE(LoadShrunk(SourceOf(".jpg", EncodeJpeg(big, 80)), shrink, 1));
}

// Damage met past the header fails the load with the reader's own text.
TEST(BandedLoad, DamagedFilesFailAsDecodeSourceFails) {
  // A chunk past the image data whose CRC does not match.
  Bytes png = EncodePng(Colourful(97, 61, 5), 1);
  // A text chunk with three data bytes, a, zero and b, followed by four bytes standing where the
  // checksum goes.
  const Bytes text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 1, 2, 3, 4};
  // The closing IEND chunk is 12 bytes long, so this lands between the image data and the end,
  // where a reader meets it only after the rows.
  png.insert(png.end() - 12, text.begin(), text.end());
  const LoadedSource source = SourceOf(".png", png);
  const FileInputs in = InputsFor(kRules[0], ResampleFilter::Lanczos3, OutputTarget::Jpg, false);
  std::string expected;
  try {
    DecodeSource(source);
  } catch (const LoadError& e) {
    expected = e.what();
  }
  // Stays empty if the whole path did not throw, in which case there would be no text to compare
  // with.
  ASSERT_NE(expected, "");
  try {
    LoadShrunk(source, in, 1);
    ADD_FAILURE() << "loaded";
  } catch (const LoadError& e) {
    EXPECT_EQ(e.what(), expected);
  }
}

}  // namespace
}  // namespace dravonel
