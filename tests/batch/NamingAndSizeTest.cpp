/*
 * Checks the arithmetic that decides what an output file is called, how large its picture becomes
 * and where a logo goes. The size and naming tests fill a JobSettings from a table row; for sizes,
 * ResizeInputsFrom takes out what ComputeTargetSize needs. The expected numbers also pin down the
 * rounding, which differs between the rules. The logo tests call PlaceLogo, ScaleLogo and
 * LogoKeyColour directly with small bitmaps.
 */
#include <gtest/gtest.h>

#include "batch/OutputNaming.h"
#include "batch/TargetSize.h"
#include "batch/LogoPlacement.h"

namespace dravonel {
namespace {

TEST(OutputNaming, EveryRule) {
  // The number 7 is set in rows that do not number their files as well, to show that it does not
  // get into those names.
  struct Case {
    NamingMode mode;
    const char* source;
    const char* word;
    const char* fixed;
    int32_t number;
    const char* ext;
    const char* expected;
  } cases[] = {
      {NamingMode::AddThumbSuffix, "photo.jpg", "", "", 7, ".png", "photo_thumb.png"},
      {NamingMode::AddWord, "photo.jpg", "small", "", 7, ".png", "photo_small.png"},
      {NamingMode::KeepName, "photo.jpg", "", "", 7, ".png", "photo.png"},
      {NamingMode::NumberAuto, "photo.jpg", "", "", 7, ".png", "7.png"},
      {NamingMode::NumberFrom, "photo.jpg", "", "", -3, ".png", "-3.png"},
      {NamingMode::FixedNameNumbered, "photo.jpg", "", "holiday", 7, ".png", "holiday_7.png"},
      {NamingMode::FixedNameNumbered, "photo.jpg", "", "holi.day", 7, ".png", "holi.day_7.png"},
      {NamingMode::KeepName, "photo.JPG", "", "", 1, ".png", "photo.png"},
      {NamingMode::AddWord, "photo.jpg", "a.b", "", 1, ".jpg", "photo_a.b.jpg"},
      {NamingMode::AddThumbSuffix, "photo", "", "", 1, ".png", "photo_thumb.png"},
      {NamingMode::AddThumbSuffix, "my.photo.jpg", "", "", 1, ".png", "my.photo_thumb.png"},
  };
  for (const auto& c : cases) {
    JobSettings s;
    s.Naming = c.mode;
    s.NewWord = c.word;
    s.FixedName = c.fixed;
    const std::string name = OutputFileName(s, c.source, c.number, c.ext);
    // OutputFileName has to return a name that already ends in an extension. Given a bare
    // "holi.day_7", ChangeExtension would cut at the last dot and make "holi.png".
    EXPECT_EQ(ChangeExtension(name, c.ext), c.expected) << c.source;
  }
}

TEST(OutputNaming, ChangeExtensionAndSafety) {
  // A dot in a folder name is not taken for the start of an extension. In ".hidden" the leading
  // dot is, so nothing of the name is left.
  EXPECT_EQ(ChangeExtension("a.b/c", ".x"), "a.b/c.x");
  EXPECT_EQ(ChangeExtension(".hidden", ".x"), ".x");
  EXPECT_FALSE(IsSafeNameText("../x"));
  EXPECT_FALSE(IsSafeOutputName(".."));
  // Two dots inside a longer name do no harm; only a name that is ".." as a whole leads out of the
  // folder.
  EXPECT_TRUE(IsSafeOutputName("a..b.png"));
}

TEST(TargetSize, WorkedExamples) {
  // With a pixel target the longer side gets the value and the other follows: 2000 * 100 / 3000 =
  // 66.7, so 67. Exact halves go to the even neighbour there, 1.5 to 2 but 0.5 to 0, so a side can
  // vanish. Percentages are cut instead: half of 1023 is 511.5 and gives 511. Ten centimetres come
  // to 284 pixels.
  struct Case {
    int w, h;
    SizeMode rule;
    const char* value;
    int ew, eh;
  } cases[] = {
      {3000, 2000, SizeMode::PixelsKeepAspect, "100", 100, 67},
      {2000, 3000, SizeMode::PixelsKeepAspect, "100", 67, 100},
      {640, 480, SizeMode::PixelsKeepAspect, "800", 800, 600},
      {3000, 2000, SizeMode::PercentKeepAspect, "50", 1500, 1000},
      {1023, 767, SizeMode::PercentKeepAspect, "50", 511, 383},
      {3000, 2000, SizeMode::CentimetresKeepAspect, "10", 284, 189},
      {3000, 2000, SizeMode::MillimetresKeepAspect, "100", 284, 189},
      {4, 1, SizeMode::PixelsKeepAspect, "6", 6, 2},
      {4, 1, SizeMode::PixelsKeepAspect, "2", 2, 0},
      {100, 100, SizeMode::PixelsKeepAspect, "100", 100, 100},
      {4, 3, SizeMode::PixelsKeepAspect, "2", 2, 2},  // 1.5 rounds to 2
      {8, 1, SizeMode::PixelsKeepAspect, "4", 4, 0},  // 0.5 rounds to 0
  };
  for (const auto& c : cases) {
    JobSettings s;
    s.SizeRule = c.rule;
    // The same text goes into all four fields, so the rule alone decides which one is read.
    s.SizePixels = s.SizePercent = s.SizeCentimetres = s.SizeMillimetres = c.value;
    const TargetSize t = ComputeTargetSize(ResizeInputsFrom(s), c.w, c.h);
    EXPECT_EQ(t.width, c.ew) << c.w << "x" << c.h << " " << c.value;
    EXPECT_EQ(t.height, c.eh) << c.w << "x" << c.h << " " << c.value;
  }
  JobSettings s;
  s.SizeRule = SizeMode::Custom;
  s.CustomWidth = "100";
  s.CustomHeight = "300";
  // Custom takes both sides as given, without keeping the shape: 800x600 becomes 100x300.
  EXPECT_EQ(ComputeTargetSize(ResizeInputsFrom(s), 800, 600).width, 100);
  EXPECT_EQ(ComputeTargetSize(ResizeInputsFrom(s), 800, 600).height, 300);
  EXPECT_THROW(ComputeTargetSize(ResizeInputsFrom(s), 0, 600), ResizeError);
  s.SizeRule = SizeMode::PixelsKeepAspect;
  s.SizePixels = "10.5";
  // The pixel value has to be a whole number; "10.5" is refused and not rounded.
  EXPECT_THROW(ComputeTargetSize(ResizeInputsFrom(s), 80, 60), ResizeError);
}

// Shrink-only: a picture whose longer side already fits the target keeps its
// size (and is flagged so that it is not resampled at all); Custom is exempt.
TEST(TargetSize, ShrinkOnlyNeverEnlarges) {
  // Whether a picture is kept is decided before rounding. A 20 pixel side against 7 mm, which is
  // 19.88 pixels, counts as reduced although it comes out as 20 again, so equal sizes do not imply
  // `kept`. A side equal to the target is kept, as with 640 or 100 percent.
  struct Case {
    int w, h;
    SizeMode rule;
    const char* value;
    int ew, eh;
    bool kept;
  } cases[] = {
      {640, 480, SizeMode::PixelsKeepAspect, "800", 640, 480, true},
      {480, 640, SizeMode::PixelsKeepAspect, "800", 480, 640, true},
      {640, 480, SizeMode::PixelsKeepAspect, "640", 640, 480, true},  // already at the target
      {640, 480, SizeMode::PixelsKeepAspect, "639", 639, 479, false},
      {3000, 2000, SizeMode::PixelsKeepAspect, "100", 100, 67, false},
      {4, 1, SizeMode::PixelsKeepAspect, "2", 2, 0, false},  // reducing still may round a side to 0
      {3000, 2000, SizeMode::PercentKeepAspect, "150", 3000, 2000, true},
      {3000, 2000, SizeMode::PercentKeepAspect, "100", 3000, 2000, true},
      {1023, 767, SizeMode::PercentKeepAspect, "50", 511, 383, false},
      {1, 1, SizeMode::PercentKeepAspect, "99", 0, 0, false},
      {200, 100, SizeMode::CentimetresKeepAspect, "10", 200, 100, true},   // 284 px
      {300, 200, SizeMode::CentimetresKeepAspect, "10", 284, 189, false},
      {283, 10, SizeMode::MillimetresKeepAspect, "100", 283, 10, true},
      {285, 10, SizeMode::MillimetresKeepAspect, "100", 284, 10, false},
      {20, 10, SizeMode::MillimetresKeepAspect, "7", 20, 10, false},  // 19.88 px: reduced, rounds back to 20
  };
  for (const auto& c : cases) {
    JobSettings s;
    s.Batch.ShrinkOnly = true;
    s.SizeRule = c.rule;
    s.SizePixels = s.SizePercent = s.SizeCentimetres = s.SizeMillimetres = c.value;
    const TargetSize t = ComputeTargetSize(ResizeInputsFrom(s), c.w, c.h);
    EXPECT_EQ(t.width, c.ew) << c.w << "x" << c.h << " " << c.value;
    EXPECT_EQ(t.height, c.eh) << c.w << "x" << c.h << " " << c.value;
    EXPECT_EQ(t.kept, c.kept) << c.w << "x" << c.h << " " << c.value;
  }
  JobSettings s;
  s.Batch.ShrinkOnly = true;
  s.SizeRule = SizeMode::Custom;
  s.CustomWidth = "100";
  s.CustomHeight = "300";
  // The 50x50 picture is enlarged to 100x300 in spite of ShrinkOnly.
  const TargetSize custom = ComputeTargetSize(ResizeInputsFrom(s), 50, 50);
  EXPECT_EQ(custom.width, 100);
  EXPECT_EQ(custom.height, 300);
  EXPECT_FALSE(custom.kept);
  s.SizeRule = SizeMode::PixelsKeepAspect;
  s.SizePixels = "x";
  EXPECT_THROW(ComputeTargetSize(ResizeInputsFrom(s), 10, 10), ResizeError);  // a bad value still fails
}

TEST(LogoPlacement, AnchorsAndCentreHalves) {
  // Centring cuts halves off: (101 - 10) / 2 = 45.5 gives 45.
  EXPECT_EQ(PlaceLogo(LogoPosition::Centre, 101, 101, 10, 10).x, 45);
  EXPECT_EQ(PlaceLogo(LogoPosition::Centre, 101, 51, 40, 16).y, 17);
  // The margin is 10 pixels, so 100 - 300 - 10 = -210. A logo wider than the picture starts left
  // of it and is not moved back inside.
  EXPECT_EQ(PlaceLogo(LogoPosition::BottomRight, 100, 80, 300, 20).x, -210);
  EXPECT_EQ(PlaceLogo(LogoPosition::BottomLeft, 640, 480, 30, 16).y, 454);
  EXPECT_EQ(PlaceLogo(LogoPosition::TopRight, 640, 480, 30, 16).x, 600);
}

TEST(PictureLogo, ScalingAndKey) {
  Bitmap logo(300, 300, PixelLayout::Bits24);
  EXPECT_EQ(ScaleLogo(logo, 30, 20, 20).width(), 6);
  Bitmap wide(400, 100, PixelLayout::Bits24);
  // 20 percent of the picture's 1000 is 200, and the logo's 400x100 shape then gives a height of
  // 50.
  const Bitmap scaled = ScaleLogo(wide, 1000, 600, 20);
  EXPECT_EQ(scaled.width(), 200);
  EXPECT_EQ(scaled.height(), 50);
  Bitmap keyed(2, 2, PixelLayout::Bits24);
  keyed.setTransparent(true, {255, 0, 255});
  keyed.setPixel(0, 1, {1, 2, 3});
  // With false the colour set as transparent is the key. With true it is the pixel at (0, 1), the
  // lower left corner, which is given a colour of its own so that the two cannot be confused.
  EXPECT_EQ(LogoKeyColour(keyed, false), (Rgb{255, 0, 255}));
  EXPECT_EQ(LogoKeyColour(keyed, true), (Rgb{1, 2, 3}));
  Bitmap mono(2, 2, PixelLayout::Bits1);
  // No transparent colour was set on this one-bit logo, so white serves as the key.
  EXPECT_EQ(LogoKeyColour(mono, false), (Rgb{255, 255, 255}));
  // Zero percent gives an empty bitmap, not an error, so callers have to allow for one.
  EXPECT_TRUE(ScaleLogo(wide, 10, 10, 0).empty());
}

}  // namespace
}  // namespace dravonel
