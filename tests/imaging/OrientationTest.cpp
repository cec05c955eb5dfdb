#include "imaging/Orientation.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace dravonel {
namespace {

using test::SamePixels;

// A picture whose every pixel differs, so any misplaced pixel shows.
Bitmap Distinct(int w, int h, PixelLayout layout) {
  Bitmap b(w, h, layout);
  if (IsPaletteLayout(layout)) {
    std::vector<Rgb> palette;
    for (int i = 0; i < MaxPaletteSize(layout); ++i) {
      palette.push_back(Rgb{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)});
    }
    b.setPalette(palette);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) b.setIndex(x, y, (y * w + x) % MaxPaletteSize(layout));
    }
  } else {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 77});
    }
  }
  return b;
}

// Where the stored picture's first pixel, and the one right of it, end up in
// the upright picture of a stored 3 x 2 picture, by the EXIF definitions
// ("row 0 is the visual top/right/..., column 0 the visual left/top/...").
TEST(Orientation, StoredCornerLandsWhereExifSays) {
  struct Case {
    int orientation;
    int firstX, firstY, nextX, nextY;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 0}, {2, 2, 0, 1, 0}, {3, 2, 1, 1, 1}, {4, 0, 1, 1, 1},
      {5, 0, 0, 0, 1}, {6, 1, 0, 1, 1}, {7, 1, 2, 1, 1}, {8, 0, 2, 0, 1},
  };
  for (const Case& c : cases) {
    Bitmap picture(3, 2, PixelLayout::Bits24);
    picture.fill(Rgb{0, 0, 0});
    picture.setPixel(0, 0, Rgb{255, 0, 0});
    picture.setPixel(1, 0, Rgb{0, 255, 0});
    ApplyOrientation(picture, c.orientation);
    const bool swapped = c.orientation >= 5;
    ASSERT_EQ(picture.width(), swapped ? 2 : 3) << c.orientation;
    ASSERT_EQ(picture.height(), swapped ? 3 : 2) << c.orientation;
    EXPECT_EQ(picture.pixel(c.firstX, c.firstY), (Rgb{255, 0, 0})) << c.orientation;
    EXPECT_EQ(picture.pixel(c.nextX, c.nextY), (Rgb{0, 255, 0})) << c.orientation;
  }
}

TEST(Orientation, EveryLayoutTurnsBackToTheUprightPicture) {
  for (PixelLayout layout : {PixelLayout::Bits1, PixelLayout::Bits4, PixelLayout::Bits8, PixelLayout::Bits15,
                             PixelLayout::Bits16, PixelLayout::Bits24, PixelLayout::Bits32}) {
    // Odd sizes cross byte and tile edges of the sub-byte and tiled paths.
    Bitmap upright = Distinct(70, 9, layout);
    upright.setTransparent(true, Rgb{1, 2, 3});
    upright.setHasAlpha(true);  // kept by 32-bit pictures only
    for (int orientation = 1; orientation <= 8; ++orientation) {
      Bitmap picture = StoredForOrientation(upright, orientation);
      ApplyOrientation(picture, orientation);
      EXPECT_EQ(picture.layout(), layout);
      EXPECT_EQ(picture.palette(), upright.palette());
      EXPECT_TRUE(picture.transparent());
      EXPECT_EQ(picture.transparentColour(), (Rgb{1, 2, 3}));
      EXPECT_EQ(picture.hasAlpha(), layout == PixelLayout::Bits32);
      EXPECT_TRUE(SamePixels(upright, picture)) << "layout " << BitsPerPixel(layout) << ", orientation " << orientation;
    }
  }
}

TEST(Orientation, ValuesOutsideTheTagsRangeLeaveThePicture) {
  const Bitmap original = Distinct(5, 3, PixelLayout::Bits24);
  for (int value : {-1, 0, 1, 9, 65535}) {
    Bitmap picture = original;
    ApplyOrientation(picture, value);
    ASSERT_EQ(picture.byteSize(), original.byteSize());
    EXPECT_EQ(0, std::memcmp(picture.data(), original.data(), original.byteSize())) << value;
  }
  Bitmap empty;
  ApplyOrientation(empty, 6);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace dravonel
