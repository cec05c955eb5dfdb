/*
 * Checks the reduction of a picture to a 256-entry colour table with one index byte per pixel: the
 * fixed palettes, the error-diffusion kernels and the octree palette. Test pictures are painted
 * from a function of x and y and handed to ReduceToPalette, whose indices and table are then
 * compared with numbers worked out beforehand. For dithering those numbers come from a second,
 * plainer implementation that joins a RefPalette with a weight matrix or the Floyd-Steinberg loop.
 * Octree tables are compared with the expected colours sorted by OctreeKey. Scan order matters
 * throughout: odd rows run right to left, and Windows20 remembers the first answer for a group of
 * similar colours, so each reference run needs a new RefPalette.
 */
#include "formats/GifColourReduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {
namespace {

// Calls color once per pixel, row by row from the left, so a function that keeps state, such as a
// random generator, paints the same picture on each run.
Bitmap Picture24(int w, int h, const std::function<Rgb(int, int)>& color) {
  Bitmap b(w, h, PixelLayout::Bits24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, color(x, y));
  return b;
}

Bitmap Uniform(int w, int h, Rgb c) {
  return Picture24(w, h, [c](int, int) { return c; });
}

constexpr GifDitherMode kAllDithers[] = {GifDitherMode::FloydSteinberg, GifDitherMode::Stucki,
                                         GifDitherMode::Sierra,         GifDitherMode::JarvisJudiceNinke,
                                         GifDitherMode::StevensonArce,  GifDitherMode::Burkes,
                                         GifDitherMode::Nearest};

// Cube entries are numbered 36 * r + 6 * g + b with steps 0 to 5, so full red is 36 * 5 = 180 and
// white, the last one, is 215. The 40 entries after the cube must stay black.
TEST(GifColourReduction, PureRedOnTheCubeIsEntry180) {
  Bitmap red = Uniform(5, 4, Rgb{255, 0, 0});
  const PaletteImage out = ReduceToPalette(red, GifPaletteMode::Netscape, GifDitherMode::Nearest);
  ASSERT_EQ(out.indices.size(), 20u);
  for (uint8_t i : out.indices) EXPECT_EQ(i, 180);
  EXPECT_EQ(out.colorTable[180], (Rgb{255, 0, 0}));
  EXPECT_EQ(out.colorTable[215], (Rgb{255, 255, 255}));
  for (int i = 216; i < 256; ++i) EXPECT_EQ(out.colorTable[i], (Rgb{0, 0, 0})) << i;
}

// The Netscape step of a channel is (v + 3) / 51, so it changes at 48 (51 / 51 = 1) and at 252
// (255 / 51 = 5), while 47 and 251 still belong to the step below. The black and white limit lies
// between grey 127 and 128.
TEST(GifColourReduction, FixedLookupsAtTheirBoundaries) {
  struct Case {
    GifPaletteMode mode;
    Rgb color;
    int index;
  };
  // Expected indices are spelled out as sums to show the steps. The halftone case is 20 entries
  // before the cube, then 36 * 1 + 6 * 2 + 3, which makes 71; the mixed Gray256 case is 21000 /
  // 256, truncated to 82.
  const Case cases[] = {
      {GifPaletteMode::Netscape, {47, 47, 47}, 0},
      {GifPaletteMode::Netscape, {48, 48, 48}, 36 + 6 + 1},
      {GifPaletteMode::Netscape, {251, 0, 0}, 36 * 4},
      {GifPaletteMode::Netscape, {252, 0, 0}, 36 * 5},
      {GifPaletteMode::Netscape, {0, 251, 252}, 6 * 4 + 5},
      {GifPaletteMode::BlackWhite, {127, 127, 127}, 0},
      {GifPaletteMode::BlackWhite, {128, 128, 128}, 1},
      {GifPaletteMode::Gray256, {255, 255, 255}, 255},
      {GifPaletteMode::Gray256, {0, 0, 0}, 0},
      {GifPaletteMode::Gray256, {100, 50, 200}, (77 * 100 + 150 * 50 + 29 * 200) / 256},
      {GifPaletteMode::WindowsGray4, {100, 100, 100}, 1},
      {GifPaletteMode::Windows20, {166, 202, 240}, 9},
      {GifPaletteMode::WindowsHalftone256, {51, 102, 153}, 20 + 36 + 12 + 3},
  };
  for (const Case& c : cases) {
    Bitmap b = Uniform(1, 1, c.color);
    const PaletteImage out = ReduceToPalette(b, c.mode, GifDitherMode::Nearest);
    // The casts are for the failure message: a scoped enum has no stream output, and a uint8_t
    // would print as a character.
    EXPECT_EQ(out.indices[0], c.index) << static_cast<int>(c.mode) << " " << int{c.color.r} << ","
                                       << int{c.color.g} << "," << int{c.color.b};
  }
}

// The picture's colour plays no part here: a fixed palette gives the same table whatever it is
// used on, and the entries behind its last colour are black.
TEST(GifColourReduction, ColourTablesOfTheFixedPalettes) {
  Bitmap b = Uniform(2, 2, Rgb{10, 20, 30});
  const PaletteImage gray4 = ReduceToPalette(b, GifPaletteMode::WindowsGray4, GifDitherMode::Nearest);
  EXPECT_EQ(gray4.colorTable[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(gray4.colorTable[1], (Rgb{128, 128, 128}));
  EXPECT_EQ(gray4.colorTable[2], (Rgb{192, 192, 192}));
  EXPECT_EQ(gray4.colorTable[3], (Rgb{255, 255, 255}));
  for (int i = 4; i < 256; ++i) EXPECT_EQ(gray4.colorTable[i], (Rgb{})) << i;

  const PaletteImage w20 = ReduceToPalette(b, GifPaletteMode::Windows20, GifDitherMode::Nearest);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(w20.colorTable[i], DefaultPalette20()[i]) << i;
  for (int i = 20; i < 256; ++i) EXPECT_EQ(w20.colorTable[i], (Rgb{})) << i;

  const PaletteImage half = ReduceToPalette(b, GifPaletteMode::WindowsHalftone256, GifDitherMode::Nearest);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(half.colorTable[i], HalftonePalette256()[i]) << i;

  const PaletteImage bw = ReduceToPalette(b, GifPaletteMode::BlackWhite, GifDitherMode::Nearest);
  EXPECT_EQ(bw.colorTable[1], (Rgb{255, 255, 255}));
  for (int i = 2; i < 256; ++i) EXPECT_EQ(bw.colorTable[i], (Rgb{})) << i;
}

// (144,144,144) and (151,151,151) share a cache cell, but alone they are
// nearest to different default colours (128 grey and 160,160,164).  The first
// of them in scan order decides for both; row 1 is scanned right to left.
TEST(GifColourReduction, FastLookupCellIsDecidedByTheFirstColourInScanOrder) {
  // Cells are 8 levels wide: 144 / 8 and 151 / 8 are both 18. By summed channel distance, 144 is
  // 48 from the 128 grey and 52 from (160,160,164), while 151 is 69 and 31 away.
  const Rgb a{144, 144, 144}, b{151, 151, 151};
  for (int row = 0; row < 2; ++row) {
    // The other row is black, which falls into a different cell and so cannot decide for the two
    // greys.
    Bitmap pic = Picture24(2, 2, [&](int x, int y) { return y == row ? (x == 0 ? a : b) : Rgb{0, 0, 0}; });
    const PaletteImage out = ReduceToPalette(pic, GifPaletteMode::Windows20, GifDitherMode::Nearest);
    // In row 0 the left pixel a is met first and gives entry 12. In row 1 the right pixel b is met
    // first and gives entry 11.
    const int expected = row == 0 ? 12 : 11;
    EXPECT_EQ(out.indices[row * 2], expected) << "row " << row;
    EXPECT_EQ(out.indices[row * 2 + 1], expected) << "row " << row;
  }
  // Each alone: the plain nearest colour.
  Bitmap onlyB = Uniform(1, 1, b);
  EXPECT_EQ(ReduceToPalette(onlyB, GifPaletteMode::Windows20, GifDitherMode::Nearest).indices[0], 11);
  Bitmap onlyA = Uniform(1, 1, a);
  EXPECT_EQ(ReduceToPalette(onlyA, GifPaletteMode::Windows20, GifDitherMode::Nearest).indices[0], 12);
}

// A colour that the palette holds exactly leaves an error of 0, so there is nothing to spread and
// the choice of kernel must not show. The single colour of the optimized case takes entry 10, the
// first one after the ten fixed colours.
TEST(GifColourReduction, PaletteColourStaysUnchangedUnderEveryKernel) {
  struct Case {
    GifPaletteMode mode;
    Rgb color;
    int index;
  };
  const Case cases[] = {
      {GifPaletteMode::Windows20, {166, 202, 240}, 9},
      {GifPaletteMode::WindowsHalftone256, {51, 102, 153}, 71},
      {GifPaletteMode::WindowsGray4, {192, 192, 192}, 2},
      {GifPaletteMode::BlackWhite, {255, 255, 255}, 1},
      {GifPaletteMode::Gray256, {77, 77, 77}, 77},
      {GifPaletteMode::Netscape, {51, 102, 153}, 51},
      {GifPaletteMode::OptimizedWindows256, {10, 200, 30}, 10},
  };
  for (const Case& c : cases) {
    for (GifDitherMode d : kAllDithers) {
      Bitmap pic = Uniform(9, 7, c.color);
      const PaletteImage out = ReduceToPalette(pic, c.mode, d);
      ASSERT_EQ(out.indices.size(), 63u);
      EXPECT_TRUE(std::all_of(out.indices.begin(), out.indices.end(), [&](uint8_t i) { return i == c.index; }))
          << "palette " << static_cast<int>(c.mode) << " dither " << static_cast<int>(d);
    }
  }
}

// The caller's own bitmap changes its layout, which is why the tests pass a named Bitmap and not a
// temporary. A bitmap without pixels yields no indices.
TEST(GifColourReduction, OtherLayoutsAreConvertedTo24BitsInPlace) {
  Bitmap pic(3, 2, PixelLayout::Bits32);
  pic.fill(Rgb{255, 0, 0});
  const PaletteImage out = ReduceToPalette(pic, GifPaletteMode::Netscape, GifDitherMode::Nearest);
  EXPECT_EQ(pic.layout(), PixelLayout::Bits24);
  for (uint8_t i : out.indices) EXPECT_EQ(i, 180);
  Bitmap empty;
  EXPECT_TRUE(ReduceToPalette(empty, GifPaletteMode::Netscape, GifDitherMode::FloydSteinberg).indices.empty());
}

// ---------------------------------------------------------------------------
// Error diffusion against a plain reference: full-size error planes and the
// kernels written as the usual matrices (X marks the current pixel).

struct MatrixKernel {
  // Equal to the sum of the weights in each kernel below, so that the shares of an error add up to
  // the whole; Burkes, for example, has 12 in its first row and 20 in its second.
  int divisor;
  int centre;                          // column of X in each row
  std::vector<std::vector<int>> rows;  // row 0 holds only the weights right of X
};

// Floyd-Steinberg and Nearest have no entry, and at() would throw for them; the gradient test
// sends the first to its own reference and skips the second.
const std::map<GifDitherMode, MatrixKernel>& Kernels() {
  static const std::map<GifDitherMode, MatrixKernel> k = {
      // clang-format off
      {GifDitherMode::Stucki, {42, 2, {{0, 0, 0, 8, 4},
                                       {2, 4, 8, 4, 2},
                                       {1, 2, 4, 2, 1}}}},
      {GifDitherMode::Sierra, {32, 2, {{0, 0, 0, 5, 3},
                                       {2, 4, 5, 4, 2},
                                       {0, 2, 3, 2, 0}}}},
      {GifDitherMode::JarvisJudiceNinke, {48, 2, {{0, 0, 0, 7, 5},
                                                  {3, 5, 7, 5, 3},
                                                  {1, 3, 5, 3, 1}}}},
      {GifDitherMode::Burkes, {32, 2, {{0, 0, 0, 8, 4},
                                       {2, 4, 8, 4, 2}}}},
      {GifDitherMode::StevensonArce, {200, 3, {{0, 0, 0, 0, 0, 32, 0},
                                               {12, 0, 26, 0, 30, 0, 16},
                                               {0, 12, 0, 26, 0, 12, 0},
                                               {5, 0, 12, 0, 12, 0, 5}}}},
      // clang-format on
  };
  return k;
}

using RefLookup = std::function<int(int r, int g, int b)>;

// lookup takes channels already clamped to 0..255 and returns a position in colors, which the
// references use without a range check.
struct RefPalette {
  GifPaletteMode mode;
  RefLookup lookup;
  std::vector<Rgb> colors;
};

// The order of the entries must match the mode list of the gradient test, which picks them by
// position. Each call builds a new, empty cell memory for Windows20.
std::vector<RefPalette> RefPalettes() {
  std::vector<RefPalette> out;
  std::vector<Rgb> cube;
  // Undoes the index sum: entry 51 has red step 51 / 36 = 1, green step 51 / 6 % 6 = 2 and blue
  // step 51 % 6 = 3, which is (51,102,153).
  for (int i = 0; i < 216; ++i)
    cube.push_back(Rgb{static_cast<uint8_t>(51 * (i / 36)), static_cast<uint8_t>(51 * (i / 6 % 6)),
                       static_cast<uint8_t>(51 * (i % 6))});
  out.push_back({GifPaletteMode::Netscape,
                 [](int r, int g, int b) { return 36 * ((r + 3) / 51) + 6 * ((g + 3) / 51) + (b + 3) / 51; }, cube});
  // The weights add up to 256, so a grey v weighs 256 * v. The limit 32512 is 256 * 127: grey 127
  // just fails the strict comparison and stays black, 128 becomes white.
  out.push_back({GifPaletteMode::BlackWhite,
                 [](int r, int g, int b) { return 77 * r + 150 * g + 29 * b > 32512 ? 1 : 0; },
                 {Rgb{0, 0, 0}, Rgb{255, 255, 255}}});
  std::vector<Rgb> greys;
  for (int i = 0; i < 256; ++i) greys.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  // With weights adding up to 256, a grey comes back as itself: 256 * 77 / 256 = 77.
  out.push_back({GifPaletteMode::Gray256, [](int r, int g, int b) { return (77 * r + 150 * g + 29 * b) / 256; }, greys});
  // Windows20 with the per-cell memory, kept in a map shared by one reduction.
  auto cells = std::make_shared<std::map<int, int>>();
  std::vector<Rgb> w20(DefaultPalette20().begin(), DefaultPalette20().end());
  out.push_back({GifPaletteMode::Windows20,
                 [cells, w20](int r, int g, int b) {
                   // Five bits per channel, giving cells 0 to 32767. Grey 144 lands in 18 * 1024 +
                   // 18 * 32 + 18 = 19026, and so does grey 151.
                   auto cellOf = [](int r2, int g2, int b2) { return (b2 / 8) * 1024 + (g2 / 8) * 32 + r2 / 8; };
                   // The palette's own colours claim their cells before the first lookup. A later
                   // colour in such a cell gets that entry without its distance being measured.
                   if (cells->empty()) {
                     // No real cell is negative, so this key cannot be hit by a lookup.
                     cells->emplace(-1, -1);  // marks "initialised"
                     // emplace leaves an existing key alone, so if two entries fall into one cell
                     // the lower index keeps it.
                     for (size_t i = 0; i < w20.size(); ++i)
                       cells->emplace(cellOf(w20[i].r, w20[i].g, w20[i].b), static_cast<int>(i));
                   }
                   const int cell = cellOf(r, g, b);
                   if (auto it = cells->find(cell); it != cells->end()) return it->second;
                   // The start value lies above the largest possible distance, 3 * 255 = 765, so
                   // the first entry is always taken.
                   int best = 0, bestD = 1 << 30;
                   for (size_t i = 0; i < w20.size(); ++i) {
                     const int d = std::abs(r - w20[i].r) + std::abs(g - w20[i].g) + std::abs(b - w20[i].b);
                     // The strict comparison lets the lowest index win a tie.
                     if (d < bestD) bestD = d, best = static_cast<int>(i);
                   }
                   (*cells)[cell] = best;
                   return best;
                 },
                 w20});
  return out;
}

// Keeps a channel in 0..255 after an error has been added, as the lookups expect.
int ClampRef(int v) { return std::min(255, std::max(0, v)); }

// Matrix kernels over whole error planes; errors falling outside are dropped.
std::vector<uint8_t> ReferenceMatrix(const Bitmap& pic, const RefPalette& pal, const MatrixKernel& k) {
  const int w = pic.width(), h = pic.height();
  // Holds sums of weight times error, not yet divided. Dividing only when a pixel is reached
  // rounds once instead of once per share.
  std::vector<std::vector<std::array<int, 3>>> err(h, std::vector<std::array<int, 3>>(w, {0, 0, 0}));
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Even rows run left to right and odd rows right to left; d is also the sign that mirrors the
    // kernel.
    const int d = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < w; ++i) {
      const int x = d == 1 ? i : w - 1 - i;
      const Rgb px = pic.pixel(x, y);
      const int in[3] = {px.r, px.g, px.b};
      int v[3];
      // Adding half the divisor rounds, but integer division truncates towards zero, so the two
      // signs differ: with divisor 42, a sum of 50 gives 71 / 42 = 1 and -50 gives -29 / 42 = 0.
      for (int ch = 0; ch < 3; ++ch) v[ch] = ClampRef(in[ch] + (err[y][x][ch] + k.divisor / 2) / k.divisor);
      const int index = pal.lookup(v[0], v[1], v[2]);
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(index);
      const Rgb pc = pal.colors[index];
      // The error is taken from the clamped value, so whatever was cut off at 0 or 255 is not
      // passed on.
      const int e[3] = {v[0] - pc.r, v[1] - pc.g, v[2] - pc.b};
      for (size_t dy = 0; dy < k.rows.size(); ++dy) {
        for (size_t col = 0; col < k.rows[dy].size(); ++col) {
          const int weight = k.rows[dy][col];
          // On a right-to-left row d is -1, so the weight one column right of X goes to x - 1, the
          // pixel visited next.
          const int tx = x + (static_cast<int>(col) - k.centre) * d, ty = y + static_cast<int>(dy);
          // Must come before the access to err, since tx and ty may lie outside the picture. There
          // is no test for a negative ty because rows only go downwards.
          if (weight == 0 || tx < 0 || tx >= w || ty >= h) continue;
          for (int ch = 0; ch < 3; ++ch) err[ty][tx][ch] += weight * e[ch];
        }
      }
    }
  }
  return out;
}

// Floyd-Steinberg: one error row of width + 2 and three carries per channel.
std::vector<uint8_t> ReferenceFloydSteinberg(const Bitmap& pic, const RefPalette& pal) {
  const int w = pic.width(), h = pic.height();
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  std::vector<int> E[3];
  // Two slots more than pixels, because k starts at 0 on one row and at w + 1 on the next, and
  // steps once more after the last pixel.
  for (auto& e : E) e.assign(w + 2, 0);
  for (int y = 0; y < h; ++y) {
    const bool ltr = y % 2 == 0;
    // Cleared for each row, so no carry runs on from the end of one row into the next.
    int cur[3] = {}, below[3] = {}, belowPrev[3] = {};
    int k = ltr ? 0 : w + 1;
    for (int i = 0; i < w; ++i) {
      const int x = ltr ? i : w - 1 - i;
      const Rgb px = pic.pixel(x, y);
      const int in[3] = {px.r, px.g, px.b};
      int v[3];
      // Errors are kept in sixteenths; 8 is half the divisor. The slot has to be read here, before
      // the loop below stores the sum for the next row in the same place.
      for (int ch = 0; ch < 3; ++ch) v[ch] = ClampRef(in[ch] + (cur[ch] + E[ch][k] + 8) / 16);
      const int index = pal.lookup(v[0], v[1], v[2]);
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(index);
      const Rgb pc = pal.colors[index];
      const int pv[3] = {pc.r, pc.g, pc.b};
      for (int ch = 0; ch < 3; ++ch) {
        const int e = v[ch] - pv[ch];
        if (e == 0) {
          cur[ch] = 0;
          continue;
        }
        E[ch][k] = belowPrev[ch] + 3 * e;
        belowPrev[ch] = below[ch] + 5 * e;
        below[ch] = e;
        // Seven sixteenths go to the next pixel in scan direction; the division waits until that
        // pixel is read. An error of 100 is carried as 700.
        cur[ch] = 7 * e;
      }
      k += ltr ? 1 : -1;
    }
    // The last sum is still held in belowPrev when the row ends; k has already moved on to the
    // slot it belongs in.
    for (int ch = 0; ch < 3; ++ch) E[ch][k] = belowPrev[ch];
  }
  return out;
}

// The factors keep each channel within a byte: red ends at 16 * 15 = 240, green at 20 + 8 * 27 =
// 236, and blue falls from 200 to 200 - 112 - 72 = 16.
Bitmap Gradient() {
  return Picture24(17, 9, [](int x, int y) {
    return Rgb{static_cast<uint8_t>(x * 15), static_cast<uint8_t>(20 + y * 27), static_cast<uint8_t>(200 - 7 * x - 9 * y)};
  });
}

// Nine rows cover both scan directions and let the deepest kernel, four rows high, reach its full
// depth.
TEST(GifColourReduction, EveryKernelMatchesAPlainReferenceOnAGradient) {
  const std::vector<GifPaletteMode> modes = {GifPaletteMode::Netscape, GifPaletteMode::BlackWhite,
                                             GifPaletteMode::Gray256, GifPaletteMode::Windows20};
  for (size_t m = 0; m < modes.size(); ++m) {
    for (GifDitherMode d : kAllDithers) {
      if (d == GifDitherMode::Nearest) continue;
      const RefPalette pal = RefPalettes()[m];  // fresh cell memory for each reduction
      // Guards the pairing by position: if the two lists were ordered differently, the wrong
      // reference would be compared.
      ASSERT_EQ(pal.mode, modes[m]);
      Bitmap pic = Gradient();
      const std::vector<uint8_t> expected =
          d == GifDitherMode::FloydSteinberg ? ReferenceFloydSteinberg(pic, pal) : ReferenceMatrix(pic, pal, Kernels().at(d));
      const PaletteImage out = ReduceToPalette(pic, pal.mode, d);
      EXPECT_EQ(out.indices, expected) << "palette " << static_cast<int>(pal.mode) << " dither " << static_cast<int>(d);
    }
  }
}

// Worked by hand: grey 100 on black and white.  Pixel 0: 100 -> black, error
// 100, carry 700.  Pixel 1: 100 + (700 + 8) / 16 = 144 -> white, error -111,
// carry -777.  Pixel 2: 100 + (-777 + 8) / 16 = 100 - 48 = 52 -> black.
TEST(GifColourReduction, FloydSteinbergWorkedByHand) {
  Bitmap pic = Uniform(3, 1, Rgb{100, 100, 100});
  const PaletteImage out = ReduceToPalette(pic, GifPaletteMode::BlackWhite, GifDitherMode::FloydSteinberg);
  EXPECT_EQ(out.indices, (std::vector<uint8_t>{0, 1, 0}));
}

// ---------------------------------------------------------------------------
// Octree palette.

// Octree walk order of leaf colours is the order of their interleaved bits.
uint32_t OctreeKey(Rgb c) {
  // Each step appends one octal digit, the child number at that level, with red as its highest
  // bit. Pure blue gives eight digits 1, green eight 2 and red eight 4, so they sort in that
  // order.
  uint32_t key = 0;
  for (int bit = 7; bit >= 0; --bit)
    key = (key << 3) | (((c.r >> bit) & 1) << 2) | (((c.g >> bit) & 1) << 1) | ((c.b >> bit) & 1);
  return key;
}

// The first ten default colours stand at 0 to 9 and the last ten at 246 to 255, which leaves 10 to
// 245, 236 entries, for the octree.
void ExpectFixedEntries(const std::array<Rgb, 256>& table) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(table[i], DefaultPalette20()[i]) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(table[246 + i], DefaultPalette20()[10 + i]) << i;
}

// By key the order is (7,7,7), blue, green, red, (200,100,50), at entries 10 to 14. Red comes
// before the last one because their octal keys begin with 44 and 46.
TEST(GifColourReduction, OptimizedPaletteHoldsFewColoursInWalkOrder) {
  const std::vector<Rgb> colors = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {200, 100, 50}, {7, 7, 7}};
  Bitmap pic = Picture24(5, 3, [&](int x, int) { return colors[x]; });
  std::vector<Rgb> sorted = colors;
  std::sort(sorted.begin(), sorted.end(), [](Rgb a, Rgb b) { return OctreeKey(a) < OctreeKey(b); });
  const PaletteImage out = ReduceToPalette(pic, GifPaletteMode::OptimizedWindows256, GifDitherMode::Nearest);
  ExpectFixedEntries(out.colorTable);
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(out.colorTable[10 + i], sorted[i]) << i;
  for (int i = 10 + static_cast<int>(sorted.size()); i < 246; ++i) EXPECT_EQ(out.colorTable[i], (Rgb{})) << i;
  // (7,7,7) is in the palette, but its cache cell was claimed by black (entry 0)
  // when the lookup was made, so it maps to black.
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(out.colorTable[out.indices[y * 5 + x]], (x == 4 ? Rgb{0, 0, 0} : colors[x])) << x << "," << y;
}

// 237 colours, each under its own level-7 node, so the first reduction drains
// level 7 without merging and then merges a level-6 node.  Two level-6 nodes
// have two leaves each: the 100/102 greys (made first) and 252 / (255,254,253)
// (made last).  The newest is merged, into the count-weighted, truncated mean.
TEST(GifColourReduction, OctreeReducesTheNewestDeepestNode) {
  std::vector<Rgb> pixels;
  pixels.push_back({100, 100, 100});
  pixels.push_back({102, 102, 102});
  // Steps of 4 make these colours differ in their upper six bits, so none shares a level-6 node
  // with another. Together with the four special colours that makes 237, one more than the 236
  // free entries.
  for (int i = 0; i < 233; ++i)
    pixels.push_back({static_cast<uint8_t>(4 * (i % 64)), static_cast<uint8_t>(4 * (i / 64)), 40});
  pixels.push_back({252, 252, 252});
  pixels.push_back({255, 254, 253});
  pixels.push_back({255, 254, 253});
  const int w = static_cast<int>(pixels.size());
  Bitmap pic = Picture24(w, 1, [&](int x, int) { return pixels[x]; });
  const std::array<Rgb, 256> table = OptimizedPalette(pic);
  ExpectFixedEntries(table);

  // The two greys and the 233 filler colours must come through unchanged; only the last two
  // colours are replaced by their mean.
  std::vector<Rgb> expected(pixels.begin(), pixels.begin() + 235);
  expected.push_back({254, 253, 252});  // (252 + 2 * 255) / 3, (252 + 2 * 254) / 3, (252 + 2 * 253) / 3
  std::sort(expected.begin(), expected.end(), [](Rgb a, Rgb b) { return OctreeKey(a) < OctreeKey(b); });
  ASSERT_EQ(expected.size(), 236u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table[10 + i], expected[i]) << i;

  const PaletteImage out = ReduceToPalette(pic, GifPaletteMode::OptimizedWindows256, GifDitherMode::Nearest);
  EXPECT_EQ(out.colorTable, table);
  EXPECT_EQ(out.colorTable[out.indices[0]], (Rgb{100, 100, 100}));
  // The merged colour has the greatest key and so stands at entry 245. The last pixel,
  // (255,254,253), must be mapped to it although its own colour is gone from the palette.
  EXPECT_EQ(out.colorTable[out.indices[w - 1]], (Rgb{254, 253, 252}));
}

TEST(GifColourReduction, OptimizedPaletteOfManyColoursStaysWithin236) {
  uint32_t seed = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps by definition, and the fixed seed makes the picture the same on
    // each run. The top byte is used as the channel value.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint8_t>(seed >> 24);
  };
  // The braces evaluate their three calls from left to right, so red, green and blue take
  // successive numbers whatever the compiler.
  Bitmap pic = Picture24(120, 80, [&](int, int) { return Rgb{next(), next(), next()}; });
  const std::array<Rgb, 256> table = OptimizedPalette(pic);
  ExpectFixedEntries(table);
  // Every octree colour is the mean of the pixels under it: within the
  // bounds of the picture's own colours, and in strictly increasing walk order.
  uint32_t previous = 0;
  int filled = 0;
  for (int i = 10; i < 246; ++i) {
    // Black marks an unused entry. Entry 10 is exempt because a real black has key 0, the
    // smallest, and could only stand first.
    if (table[i] == Rgb{} && i > 10) continue;
    const uint32_t key = OctreeKey(table[i]);
    // The first colour has no predecessor; without this test a black at entry 10 would fail, as 0
    // is not greater than 0.
    if (filled > 0) {
      EXPECT_GT(key, previous) << i;
    }
    previous = key;
    ++filled;
  }
  // Without a lower limit, a table left almost empty would pass the order check.
  EXPECT_GT(filled, 100);
  EXPECT_LE(filled, 236);
}

}  // namespace
}  // namespace dravonel
