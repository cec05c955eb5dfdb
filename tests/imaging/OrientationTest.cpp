#include "imaging/Orientation.h"

#include <cstring>
#include <random>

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

// The plain per-pixel turn, kept as the reference for the tiled and in-place
// code: upright pixel (x, y) comes from the stored pixel the EXIF definitions
// name.
Bitmap ReferenceTurned(const Bitmap& src, int orientation) {
  const bool swap = orientation >= 5;
  const int w = src.width(), h = src.height();
  Bitmap out(swap ? h : w, swap ? w : h, src.layout(), Bitmap::Fill::Zero);
  out.setPalette(src.palette());
  out.setHasAlpha(src.hasAlpha());
  out.setTransparent(src.transparent(), src.transparentColour());
  const int bits = BitsPerPixel(src.layout());
  const size_t bytes = static_cast<size_t>(bits / 8);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x, sy = y; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sx = x, sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
      }
      if (bits < 8) {
        out.setIndex(x, y, src.index(sx, sy));
      } else {
        std::memcpy(out.row(y) + x * bytes, src.row(sy) + sx * bytes, bytes);
      }
    }
  }
  return out;
}

// Random bytes in every pixel (the padding stays zero, as a Bitmap keeps it).
Bitmap Noise(int w, int h, PixelLayout layout, std::mt19937& random) {
  Bitmap b = Distinct(w, h, layout);
  const size_t whole = static_cast<size_t>(w) * BitsPerPixel(layout) / 8;
  const int extraBits = static_cast<int>(static_cast<size_t>(w) * BitsPerPixel(layout) % 8);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.row(y);
    for (size_t i = 0; i < whole; ++i) row[i] = static_cast<uint8_t>(random());
    // The used high bits of a sub-byte layout's last partial byte.
    if (extraBits != 0) row[whole] = static_cast<uint8_t>(random() & (0xFF00u >> extraBits));
  }
  return b;
}

// Every byte of the picture, padding included, and what travels with it.
void ExpectSameBitmap(const Bitmap& expected, const Bitmap& actual, const std::string& what) {
  ASSERT_EQ(actual.width(), expected.width()) << what;
  ASSERT_EQ(actual.height(), expected.height()) << what;
  ASSERT_EQ(actual.layout(), expected.layout()) << what;
  ASSERT_EQ(actual.byteSize(), expected.byteSize()) << what;
  EXPECT_EQ(0, std::memcmp(actual.data(), expected.data(), expected.byteSize())) << what;
  EXPECT_EQ(actual.palette(), expected.palette()) << what;
  EXPECT_EQ(actual.hasAlpha(), expected.hasAlpha()) << what;
  EXPECT_EQ(actual.transparent(), expected.transparent()) << what;
  EXPECT_EQ(actual.transparentColour(), expected.transparentColour()) << what;
}

// Sizes that are a single pixel, a single row or column, and odd sizes on
// both sides of the tile edges.
TEST(Orientation, EveryLayoutAndSizeMatchesThePlainTurnByteForByte) {
  std::mt19937 random(6);
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {1, 100}, {100, 1}, {2, 2}, {37, 53}, {65, 129}, {129, 65}};
  for (PixelLayout layout : {PixelLayout::Bits1, PixelLayout::Bits4, PixelLayout::Bits8, PixelLayout::Bits15,
                             PixelLayout::Bits16, PixelLayout::Bits24, PixelLayout::Bits32}) {
    for (const auto& [w, h] : sizes) {
      Bitmap stored = Noise(w, h, layout, random);
      stored.setTransparent(true, Rgb{4, 5, 6});
      stored.setHasAlpha(true);
      for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string what = "layout " + std::to_string(BitsPerPixel(layout)) + ", " + std::to_string(w) + "x" +
                                 std::to_string(h) + ", orientation " + std::to_string(orientation);
        Bitmap picture = stored;
        ApplyOrientation(picture, orientation);
        ExpectSameBitmap(ReferenceTurned(stored, orientation), picture, what);
        // The inverse comes back from the upright picture to the stored one.
        ExpectSameBitmap(stored, StoredForOrientation(picture, orientation), what + " (inverse)");
      }
    }
  }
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
