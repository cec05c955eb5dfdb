#include "imaging/FrameFit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace dravonel {
namespace {

std::string Describe(FrameSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

TEST(FrameFit, ResampleSizes) {
  struct Case {
    FrameMode mode;
    int srcW, srcH, frameW, frameH;
    FrameSize expected;
  };
  const Case cases[] = {
      {FrameMode::Stretch, 4000, 3000, 800, 800, {800, 800}},
      {FrameMode::Fit, 4000, 3000, 800, 800, {800, 600}},
      {FrameMode::Fit, 3000, 4000, 800, 800, {600, 800}},
      {FrameMode::Fit, 1000, 1000, 300, 200, {200, 200}},
      {FrameMode::Fit, 640, 480, 1920, 1080, {1440, 1080}},  // small sources grow
      {FrameMode::Fit, 1000, 333, 100, 100, {100, 33}},       // 33.3
      {FrameMode::Fit, 1000, 335, 100, 100, {100, 34}},       // 33.5 rounds up
      {FrameMode::Fit, 10000, 1, 100, 100, {100, 1}},         // 0.01 keeps a pixel
      {FrameMode::Fit, 1, 10000, 100, 100, {1, 100}},
      {FrameMode::Pad, 4000, 3000, 800, 800, {800, 600}},
      {FrameMode::Pad, 1, 10000, 100, 100, {1, 100}},
      {FrameMode::Fill, 4000, 3000, 800, 800, {1067, 800}},
      {FrameMode::Fill, 3000, 4000, 800, 800, {800, 1067}},
      {FrameMode::Fill, 1000, 1000, 300, 200, {300, 300}},
      {FrameMode::Fill, 640, 480, 1920, 1080, {1920, 1440}},
      {FrameMode::Fill, 1000, 335, 100, 100, {299, 100}},  // 298.5
      {FrameMode::Fill, 10000, 1, 100, 100, {1000000, 100}},
      {FrameMode::Fill, 1 << 30, 1, 1000, 1000, {INT_MAX, 1000}},  // saturates, never wraps
      {FrameMode::Fill, 1, INT_MAX, INT_MAX, 1, {INT_MAX, INT_MAX}},
  };
  for (const Case& c : cases) {
    const FrameSize got = FrameResampleSize(c.mode, c.srcW, c.srcH, c.frameW, c.frameH);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + ": " + std::to_string(c.srcW) + "x" +
                 std::to_string(c.srcH) + " into " + std::to_string(c.frameW) + "x" + std::to_string(c.frameH));
    EXPECT_EQ(got, c.expected) << Describe(got);
    if (c.mode == FrameMode::Fit || c.mode == FrameMode::Pad) {
      EXPECT_TRUE(got.width <= c.frameW && got.height <= c.frameH && got.width >= 1 && got.height >= 1);
      EXPECT_TRUE(got.width == c.frameW || got.height == c.frameH);
    } else if (c.mode == FrameMode::Fill) {
      EXPECT_TRUE(got.width >= c.frameW && got.height >= c.frameH);
      EXPECT_TRUE(got.width == c.frameW || got.height == c.frameH);
    }
  }
}

TEST(FrameFit, FillSourceWindowHasTheFrameRatio) {
  struct Case {
    int srcW, srcH, frameW, frameH;
    FrameSize expected;
  };
  const Case cases[] = {
      {4000, 3000, 800, 800, {3000, 3000}},  {3000, 4000, 800, 800, {3000, 3000}},
      {1000, 1000, 300, 200, {1000, 667}},   {640, 480, 1920, 1080, {640, 360}},
      {10000, 1, 100, 100, {1, 1}},          {1, 10000, 100, 100, {1, 1}},
      {10, 10, 1000, 1, {10, 1}},  // short side rounds to 0.01, keeps a pixel
      {500, 500, 500, 500, {500, 500}},
  };
  for (const Case& c : cases) {
    const FrameSize got = FillSourceSize(c.srcW, c.srcH, c.frameW, c.frameH);
    EXPECT_EQ(got, c.expected) << c.srcW << "x" << c.srcH << " into " << c.frameW << "x" << c.frameH << ": "
                               << Describe(got);
  }
}

TEST(FrameFit, SizesThatAreNotPositiveAreRefused) {
  EXPECT_THROW(FrameResampleSize(FrameMode::Fit, 0, 10, 10, 10), std::invalid_argument);
  EXPECT_THROW(FrameResampleSize(FrameMode::Fill, 10, 10, 10, -1), std::invalid_argument);
  EXPECT_THROW(FillSourceSize(10, -5, 10, 10), std::invalid_argument);
  EXPECT_THROW(PadTo(Bitmap(2, 2, PixelLayout::Bits24), 0, 3, Rgb{}), std::invalid_argument);
  const Bitmap picture(10, 5, PixelLayout::Bits24);
  EXPECT_THROW(PlaceCrop(picture, 11, 5, CropPlace::Smart), std::invalid_argument);
  EXPECT_THROW(PlaceCrop(picture, 10, 0, CropPlace::Centre), std::invalid_argument);
  EXPECT_THROW(PlaceCrop(Bitmap(), 1, 1, CropPlace::Smart), std::invalid_argument);
}

// A picture whose every pixel has a colour of its own (an index of its own in
// palette layouts), so that a misplaced copy shows.
Bitmap Numbered(int w, int h, PixelLayout layout) {
  Bitmap b(w, h, layout);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int n = y * w + x;
      if (IsPaletteLayout(layout)) {
        b.setIndex(x, y, n % MaxPaletteSize(layout));
      } else {
        b.setPixel(x, y, Rgb{static_cast<uint8_t>(40 * x + 8), static_cast<uint8_t>(50 * y + 16),
                             static_cast<uint8_t>(8 * n)});
        if (layout == PixelLayout::Bits32) b.row(y)[4 * x + 3] = static_cast<uint8_t>(10 * n + 1);
      }
    }
  }
  return b;
}

TEST(FrameFit, CropToCopiesTheWindowInEveryLayout) {
  for (PixelLayout layout : {PixelLayout::Bits1, PixelLayout::Bits4, PixelLayout::Bits8, PixelLayout::Bits16,
                             PixelLayout::Bits24, PixelLayout::Bits32}) {
    SCOPED_TRACE(BitsPerPixel(layout));
    Bitmap picture = Numbered(5, 4, layout);
    picture.setHasAlpha(true);
    picture.setTransparent(true, Rgb{1, 2, 3});
    const Bitmap crop = CropTo(picture, Rect{1, 1, 3, 2});
    ASSERT_EQ(crop.width(), 3);
    ASSERT_EQ(crop.height(), 2);
    EXPECT_EQ(crop.layout(), layout);
    EXPECT_EQ(crop.palette(), picture.palette());
    EXPECT_EQ(crop.hasAlpha(), layout == PixelLayout::Bits32);
    EXPECT_TRUE(crop.transparent());
    EXPECT_EQ(crop.transparentColour(), (Rgb{1, 2, 3}));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(crop.pixel(x, y), picture.pixel(x + 1, y + 1)) << x << "," << y;
        if (IsPaletteLayout(layout)) {
          EXPECT_EQ(crop.index(x, y), picture.index(x + 1, y + 1));
        }
        if (layout == PixelLayout::Bits32) {
          EXPECT_EQ(crop.row(y)[4 * x + 3], picture.row(y + 1)[4 * (x + 1) + 3]);
        }
      }
    }
  }
  const Bitmap picture(5, 4, PixelLayout::Bits24);
  for (Rect outside : {Rect{-1, 0, 2, 2}, Rect{4, 0, 2, 1}, Rect{0, 3, 1, 2}, Rect{0, 0, 0, 1}, Rect{0, 0, 6, 1},
                       Rect{INT_MAX, 0, INT_MAX, 1}}) {
    EXPECT_THROW(CropTo(picture, outside), std::invalid_argument) << outside.left << "," << outside.width;
  }
}

// Checks that `canvas` is `picture` at (left, top) with `background` around it.
void ExpectPadded(const Bitmap& canvas, const Bitmap& picture, int left, int top, Rgb background) {
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const int px = x - left, py = y - top;
      const bool inside = px >= 0 && py >= 0 && px < picture.width() && py < picture.height();
      EXPECT_EQ(canvas.pixel(x, y), inside ? picture.pixel(px, py) : background) << x << "," << y;
    }
  }
}

TEST(FrameFit, PadCentresThePictureOnTheBackground) {
  const Rgb background{1, 2, 3};
  // Margins of 5 and 3: the odd pixel goes right and below.
  const Bitmap picture = Numbered(3, 2, PixelLayout::Bits24);
  const Bitmap canvas = PadTo(picture, 8, 5, background);
  ASSERT_EQ(canvas.width(), 8);
  ASSERT_EQ(canvas.height(), 5);
  EXPECT_EQ(canvas.layout(), PixelLayout::Bits24);
  ExpectPadded(canvas, picture, 2, 1, background);

  // The alpha of the picture stays, the margins are opaque.
  Bitmap withAlpha = Numbered(3, 2, PixelLayout::Bits32);
  withAlpha.setHasAlpha(true);
  const Bitmap alphaCanvas = PadTo(withAlpha, 5, 4, background);
  ASSERT_TRUE(alphaCanvas.hasAlpha());
  ExpectPadded(alphaCanvas, withAlpha, 1, 1, background);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(alphaCanvas.row(y)[4 * x + 3], inside ? withAlpha.row(y - 1)[4 * (x - 1) + 3] : 255) << x << "," << y;
    }
  }

  // A background missing from a palette picture's palette is still exact.
  const Bitmap indexed = Numbered(2, 2, PixelLayout::Bits8);
  const Bitmap indexedCanvas = PadTo(indexed, 4, 2, background);
  EXPECT_EQ(indexedCanvas.layout(), PixelLayout::Bits24);
  ExpectPadded(indexedCanvas, indexed, 1, 0, background);

  // A picture larger than the frame is cut as the centre crop cuts it.
  const Bitmap large = Numbered(6, 5, PixelLayout::Bits24);
  const Rect middle = PlaceCrop(large, 3, 2, CropPlace::Centre);
  ExpectPadded(PadTo(large, 3, 2, background), CropTo(large, middle), 0, 0, background);
  ExpectPadded(PadTo(large, 3, 2, background), large, -middle.left, -middle.top, background);
}

// ---- Crop placement --------------------------------------------------------

Bitmap Flat(int w, int h, Rgb colour) {
  Bitmap b(w, h, PixelLayout::Bits24);
  b.fill(colour);
  return b;
}

// A checkerboard of `cell`-pixel squares of two colours over `area`.
void Checker(Bitmap& b, Rect area, int cell, Rgb one, Rgb two) {
  for (int y = area.top; y < area.top + area.height; ++y) {
    for (int x = area.left; x < area.left + area.width; ++x) {
      b.setPixel(x, y, ((x - area.left) / cell + (y - area.top) / cell) % 2 ? two : one);
    }
  }
}

bool Holds(Rect window, Rect area) {
  return area.left >= window.left && area.top >= window.top && area.left + area.width <= window.left + window.width &&
         area.top + area.height <= window.top + window.height;
}

std::string Describe(Rect r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

TEST(FrameFit, SmartCropKeepsTheDetailedSubject) {
  const Rgb ground{128, 128, 128};
  struct Case {
    const char* name;
    int w, h, windowW, windowH;
    Rect subject;
    bool fine;  // 1-pixel black and white: the ground's mean, detail only below the grid's cells
  };
  const Case cases[] = {
      {"wide", 300, 100, 100, 100, {230, 30, 30, 30}, false},
      {"tall", 100, 300, 100, 100, {35, 15, 30, 30}, false},
      {"at the edge", 300, 100, 100, 100, {0, 0, 20, 20}, false},
      {"both sides free", 400, 300, 100, 100, {300, 200, 30, 30}, false},
      {"wide, downscaled", 2400, 800, 800, 800, {2100, 300, 120, 120}, true},
      {"tall, downscaled", 600, 1800, 600, 600, {100, 1500, 150, 150}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap picture = Flat(c.w, c.h, ground);
    if (c.fine) {
      Checker(picture, c.subject, 1, Rgb{0, 0, 0}, Rgb{255, 255, 255});
    } else {
      Checker(picture, c.subject, 3, Rgb{220, 30, 30}, Rgb{250, 220, 40});
    }
    ASSERT_FALSE(Holds(PlaceCrop(picture, c.windowW, c.windowH, CropPlace::Centre), c.subject));
    const Rect smart = PlaceCrop(picture, c.windowW, c.windowH, CropPlace::Smart);
    EXPECT_EQ(smart.width, c.windowW);
    EXPECT_EQ(smart.height, c.windowH);
    EXPECT_TRUE(Holds(Rect{0, 0, c.w, c.h}, smart)) << Describe(smart);
    EXPECT_TRUE(Holds(smart, c.subject)) << Describe(smart);
  }
}

TEST(FrameFit, SmartCropStaysInTheMiddleWithoutReasonToMove) {
  struct Case {
    const char* name;
    Bitmap picture;
    int windowW, windowH;
  };
  Bitmap shaded(2400, 800, PixelLayout::Bits24);
  for (int x = 0; x < shaded.width(); ++x) {
    const uint8_t level = static_cast<uint8_t>(x * 255 / (shaded.width() - 1));
    for (int y = 0; y < shaded.height(); ++y) shaded.setPixel(x, y, Rgb{level, level, level});
  }
  // The subject lies inside the middle window already, off its centre.
  Bitmap heldAlready = Flat(300, 100, Rgb{128, 128, 128});
  Checker(heldAlready, Rect{160, 40, 20, 20}, 3, Rgb{220, 30, 30}, Rgb{250, 220, 40});
  const Case cases[] = {
      {"flat wide", Flat(300, 100, Rgb{128, 128, 128}), 100, 100},
      {"flat tall, odd slack", Flat(100, 301, Rgb{200, 40, 40}), 100, 100},
      {"flat, both sides free", Flat(400, 300, Rgb{0, 0, 0}), 100, 100},
      {"flat, downscaled", Flat(4000, 10, Rgb{255, 255, 255}), 10, 10},
      {"smooth shading", shaded, 800, 800},
      {"subject in the middle window", heldAlready, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect centre = PlaceCrop(c.picture, c.windowW, c.windowH, CropPlace::Centre);
    EXPECT_EQ(centre.left, (c.picture.width() - c.windowW) / 2);
    EXPECT_EQ(centre.top, (c.picture.height() - c.windowH) / 2);
    const Rect smart = PlaceCrop(c.picture, c.windowW, c.windowH, CropPlace::Smart);
    EXPECT_EQ(Describe(smart), Describe(centre));
  }
}

TEST(FrameFit, SmartCropPrefersSkinAndSaturatedColours) {
  // Two subjects of the same luma pattern, one grey and one coloured, on
  // opposite sides; the window holds one of them.
  const auto luma = [](Rgb c) {
    return static_cast<uint8_t>((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
  };
  const auto grey = [&](Rgb c) { return Rgb{luma(c), luma(c), luma(c)}; };
  struct Colours {
    const char* name;
    Rgb one, two;
  };
  const Colours colours[] = {
      {"skin", Rgb{224, 172, 140}, Rgb{170, 120, 90}},
      {"saturated", Rgb{40, 90, 240}, Rgb{20, 40, 150}},
  };
  for (const Colours& c : colours) {
    for (bool colourOnLeft : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (colourOnLeft ? " on the left" : " on the right"));
      Bitmap picture = Flat(400, 100, Rgb{128, 128, 128});
      const Rect left{20, 30, 40, 40}, right{340, 30, 40, 40};
      const Rect coloured = colourOnLeft ? left : right, plain = colourOnLeft ? right : left;
      Checker(picture, coloured, 4, c.one, c.two);
      Checker(picture, plain, 4, grey(c.one), grey(c.two));
      const Rect smart = PlaceCrop(picture, 100, 100, CropPlace::Smart);
      EXPECT_TRUE(Holds(smart, coloured)) << Describe(smart);
    }
  }
}

TEST(FrameFit, SmartCropIsDeterministic) {
  // Noise everywhere: many near-equal windows, no exact ties.
  Bitmap noisy(500, 200, PixelLayout::Bits24);
  uint32_t state = 12345;
  for (int y = 0; y < noisy.height(); ++y) {
    for (int x = 0; x < noisy.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      noisy.setPixel(x, y, Rgb{static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
                               static_cast<uint8_t>(state >> 8)});
    }
  }
  const Rect first = PlaceCrop(noisy, 200, 200, CropPlace::Smart);
  EXPECT_EQ(Describe(PlaceCrop(noisy, 200, 200, CropPlace::Smart)), Describe(first));
  // The same colours in another layout are the same picture.
  EXPECT_EQ(Describe(PlaceCrop(ConvertedCopy(noisy, PixelLayout::Bits32), 200, 200, CropPlace::Smart)),
            Describe(first));
}

}  // namespace
}  // namespace dravonel
