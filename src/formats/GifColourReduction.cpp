/*
 * Maps a picture to palette indices in two stages: ReduceToPaletteCopy first fills the colour
 * table, then sends the rows through a ditherer that asks a lookup for the index of each adjusted
 * colour. The lookup is chosen to suit the table and the ditherer to suit the requested mode, and
 * both are template arguments of the pixel loop. Lookup caches and diffused errors carry over from
 * row to row, so rows must be processed from the top down, once each. For the optimised palette an
 * octree reads the whole picture before the mapping starts.
 */
#include "formats/GifColourReduction.h"

#include <algorithm>
#include <cstring>

namespace dravonel {
namespace {

// Order of the error triples. Pixel bytes run blue, green, red instead, which is why px[2] is
// paired with kRed.
enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---------------------------------------------------------------------------
// Colour lookups: each maps an adjusted colour to a palette index.  The colour
// of the answer is always table[index], so ditherers read it from the table.

// Nearest palette entry by city-block distance, remembered per 5-5-5 cell: the
// first colour that falls into a cell decides the answer for the whole cell.
class FastColourLookup {
 public:
  // One cell for each of the 32 * 32 * 32 reduced colours, -1 while undecided. Palette colours
  // claim their own cells up front; where two share a cell, the lower index keeps it.
  FastColourLookup(const Rgb* palette, int count) : palette_(palette), count_(count), cache_(32768, -1) {
    for (int i = 0; i < count; ++i) {
      int16_t& cell = cache_[Key(palette[i].r, palette[i].g, palette[i].b)];
      if (cell < 0) cell = static_cast<int16_t>(i);
    }
  }

  // Channels must lie in 0..255, or Key would point outside the cache. A search is made only for
  // an undecided cell, with the exact colour that got there first, so the order of the pixels can
  // affect the result.
  int Find(int r, int g, int b) {
    int16_t& cell = cache_[Key(r, g, b)];
    if (cell >= 0) return cell;
    int best = 0;
    // Above the largest possible distance, 3 * 255 = 765, so entry 0 is always taken at first. The
    // strict comparison below then gives a tie to the lower index.
    int bestDistance = 196608;
    for (int i = 0; i < count_; ++i) {
      const int d = std::abs(r - palette_[i].r) + std::abs(g - palette_[i].g) + std::abs(b - palette_[i].b);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    cell = static_cast<int16_t>(best);
    return best;
  }

 private:
  // Keeps the top five bits of each channel: white gives 31 * 1024 + 31 * 32 + 31 = 32767, the
  // last cell.
  static int Key(int r, int g, int b) { return (b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3); }

  // Borrowed: the table must outlive the lookup and stay unchanged, or remembered answers go
  // stale.
  const Rgb* palette_;
  int count_;
  std::vector<int16_t> cache_;
};

// The 6x6x6 cube with levels 0, 51, ..., 255.
struct CubeLookup {
  // Steps up three short of each exact level: 47 gives 0, 48 gives 1, and 255 gives 258 / 51 = 5,
  // so the result stays within 0..5.
  static int Level(int v) { return (v + 3) / 51; }
  // Must match the order in which the Netscape table is filled in ReduceToPaletteCopy.
  int Find(int r, int g, int b) const { return 36 * Level(r) + 6 * Level(g) + Level(b); }
};

// The weights add up to 256, so a grey keeps its value and white gives exactly 255. The luminance
// can serve as the index because entry i of the Gray256 table is the grey i.
struct LuminanceLookup {
  int Find(int r, int g, int b) const { return (77 * r + 150 * g + 29 * b) / 256; }
};

// The limit is 127 * 256: a grey of 127 reaches it exactly and stays black, 128 turns white.
struct ThresholdLookup {
  int Find(int r, int g, int b) const { return 77 * r + 150 * g + 29 * b > 32512 ? 1 : 0; }
};

// ---------------------------------------------------------------------------
// Ditherers.  Each processes one row in the given direction (+1 left to right,
// -1 right to left); bgr is the row as blue, green, red bytes, out receives one
// index per column.

struct NearestDitherer {
  // Takes the width only so that MapPixels can construct any ditherer the same way.
  explicit NearestDitherer(int /*width*/) {}

  template <class Lookup>
  void Row(const uint8_t* bgr, uint8_t* out, int width, int dir, Lookup& lookup, const Rgb* /*table*/) {
    // No error is carried here, but the direction still decides which colour reaches an undecided
    // FastColourLookup cell first.
    int c = dir > 0 ? 0 : width - 1;
    for (int n = 0; n < width; ++n, c += dir) {
      const uint8_t* px = bgr + 3 * c;
      out[c] = static_cast<uint8_t>(lookup.Find(px[2], px[1], px[0]));
    }
  }
};

// Floyd-Steinberg with one error row and three running carries per channel.
class FloydSteinbergDitherer {
 public:
  // Three ints per cell. A forward row touches cells 0 to width and a backward row width + 1 down
  // to 1, counting the write after the loop, so width + 2 cells are enough.
  explicit FloydSteinbergDitherer(int width) : errors_(static_cast<size_t>(width + 2) * 3, 0) {}

  template <class Lookup>
  void Row(const uint8_t* bgr, uint8_t* out, int width, int dir, Lookup& lookup, const Rgb* table) {
    int cur[3] = {0, 0, 0}, below[3] = {0, 0, 0}, belowPrev[3] = {0, 0, 0};
    int c = dir > 0 ? 0 : width - 1;
    int k = dir > 0 ? 0 : width + 1;
    int* e = errors_.data();
    for (int n = 0; n < width; ++n, c += dir, k += dir) {
      const uint8_t* px = bgr + 3 * c;
      int* ek = e + 3 * k;
      // Carries are kept in sixteenths: an error of 16 hands 7 * 16 = 112 to the next pixel, which
      // alone adds (112 + 8) / 16 = 7. Clamping keeps the lookup's input in range and bounds the
      // error, as that is measured from the clamped value.
      const int v[3] = {Clamp255(px[2] + (cur[kRed] + ek[kRed] + 8) / 16),
                        Clamp255(px[1] + (cur[kGreen] + ek[kGreen] + 8) / 16),
                        Clamp255(px[0] + (cur[kBlue] + ek[kBlue] + 8) / 16)};
      const int index = lookup.Find(v[kRed], v[kGreen], v[kBlue]);
      out[c] = static_cast<uint8_t>(index);
      const Rgb pc = table[index];
      const int p[3] = {pc.r, pc.g, pc.b};
      for (int ch = 0; ch < 3; ++ch) {
        const int err = v[ch] - p[ch];
        if (err != 0) {
          ek[ch] = belowPrev[ch] + 3 * err;
          belowPrev[ch] = below[ch] + 5 * err;
          below[ch] = err;
          cur[ch] = 7 * err;
        } else {
          cur[ch] = 0;
        }
      }
    }
    for (int ch = 0; ch < 3; ++ch) e[3 * k + ch] = belowPrev[ch];
  }

 private:
  std::vector<int> errors_;
};

// One share of a pixel's error: where it goes and how heavy it is.
struct Tap {
  int row;     // 0 = current row, 1 = next row, ...
  int offset;  // columns in scan direction
  int weight;
};

// The weights of each kernel below add up to its divisor, so the error is passed on whole. A new
// kernel needs rows above its largest tap row and at most 4, the size of rows_, and a pad no
// smaller than its widest offset, or taps would write outside the buffers.
struct Kernel {
  int rows;  // buffers per channel
  int pad;   // columns of slack on each side
  int divisor;
  int tapCount;
  Tap taps[16];
};

constexpr Kernel kStucki{3, 2, 42, 12, {{0, 1, 8}, {0, 2, 4},
                                        {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                                        {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}};
constexpr Kernel kSierra{3, 2, 32, 10, {{0, 1, 5}, {0, 2, 3},
                                        {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                                        {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}};
constexpr Kernel kJarvis{3, 2, 48, 12, {{0, 1, 7}, {0, 2, 5},
                                        {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                                        {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}};
constexpr Kernel kBurkes{2, 2, 32, 7, {{0, 1, 8}, {0, 2, 4},
                                       {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}};
// Reaches three rows down and three columns sideways, so it needs all four row buffers and a pad
// of 3.
constexpr Kernel kStevensonArce{4, 3, 200, 12, {{0, 2, 32},
                                                {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                                                {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
                                                {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}};

// Error diffusion over rotating row buffers (current row and the rows below).
template <const Kernel& K>
class KernelDitherer {
 public:
  // rowSize_ counts ints, not bytes. The row pointers lead into storage_, so the vector must not
  // be resized, nor the object copied, after this.
  explicit KernelDitherer(int width) : rowSize_(static_cast<size_t>(width + 2 * K.pad) * 3) {
    storage_.assign(rowSize_ * K.rows, 0);
    for (int r = 0; r < K.rows; ++r) rows_[r] = storage_.data() + rowSize_ * r;
  }

  template <class Lookup>
  void Row(const uint8_t* bgr, uint8_t* out, int width, int dir, Lookup& lookup, const Rgb* table) {
    constexpr int half = K.divisor / 2;
    int c = dir > 0 ? 0 : width - 1;
    int* current = rows_[0];
    for (int n = 0; n < width; ++n, c += dir) {
      const uint8_t* px = bgr + 3 * c;
      // Shifts the column past the left slack: with a pad of 2, column 0 sits at 2 and a tap at -2
      // lands on 0. Shares that fall into the slack are never read and vanish when the row is
      // cleared.
      const int p = c + K.pad;
      const int* ep = current + 3 * p;
      // Errors are stored multiplied by their weights and divided only here, so rounding happens
      // once per pixel and not once per tap.
      const int v[3] = {Clamp255(px[2] + (ep[kRed] + half) / K.divisor),
                        Clamp255(px[1] + (ep[kGreen] + half) / K.divisor),
                        Clamp255(px[0] + (ep[kBlue] + half) / K.divisor)};
      const int index = lookup.Find(v[kRed], v[kGreen], v[kBlue]);
      out[c] = static_cast<uint8_t>(index);
      const Rgb pc = table[index];
      const int err[3] = {v[kRed] - pc.r, v[kGreen] - pc.g, v[kBlue] - pc.b};
      // An exact match has nothing to spread.
      if ((err[0] | err[1] | err[2]) == 0) continue;
      for (int t = 0; t < K.tapCount; ++t) {
        const Tap& tap = K.taps[t];
        // Multiplying by dir mirrors the kernel on right-to-left rows. Taps in row 0 have positive
        // offsets, so they always reach pixels still to come.
        int* target = rows_[tap.row] + 3 * (p + tap.offset * dir);
        target[0] += tap.weight * err[0];
        target[1] += tap.weight * err[1];
        target[2] += tap.weight * err[2];
      }
    }
    // The finished row's buffer, cleared, becomes the last row below.
    std::memset(current, 0, rowSize_ * sizeof(int));
    // Only pointers move: buffers A, B, C become B, C, A.
    for (int r = 0; r + 1 < K.rows; ++r) rows_[r] = rows_[r + 1];
    rows_[K.rows - 1] = current;
  }

 private:
  size_t rowSize_;
  std::vector<int> storage_;
  int* rows_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// ---------------------------------------------------------------------------
// Octree palette builder.

class ColourQuantizer {
 public:
  // The depth must be 1 to 8: reducible_ has eight lists, and Add takes one bit of each channel
  // per level.
  ColourQuantizer(int maxColours, int depth) : maxColours_(maxColours), depth_(depth) {
    nodes_.reserve(4096);
    root_ = NewNode(0);
  }

  // Walks from the root by one bit of red, green and blue per level, highest first, and adds the
  // colour to the leaf it reaches. For 200, 100, 50 the top bits 1, 0, 0 choose child 4 and the
  // next bits 1, 1, 0 choose child 6. The walk may end early at a leaf made by Reduce.
  void Add(int r, int g, int b) {
    int id = root_;
    int level = 0;
    while (!nodes_[id].leaf) {
      const int shift = 7 - level;
      const int child = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
      int next = nodes_[id].children[child];
      if (next < 0) {
        // NewNode may grow nodes_ and move its contents, so the parent is looked up again by id
        // and no reference is held across the call.
        next = NewNode(level + 1);
        nodes_[id].children[child] = next;
      }
      id = next;
      ++level;
    }
    Node& leaf = nodes_[id];
    ++leaf.count;
    leaf.red += static_cast<uint64_t>(r);
    leaf.green += static_cast<uint64_t>(g);
    leaf.blue += static_cast<uint64_t>(b);
    // A loop, because merging a node with a single child leaves the number of leaves as it was.
    while (leafCount_ > maxColours_) {
      if (!Reduce()) break;
    }
  }

  // Leaf colours, depth first, children in index order.
  std::vector<Rgb> Colours() const {
    std::vector<Rgb> out;
    Walk(root_, out);
    return out;
  }

 private:
  struct Node {
    bool leaf = false;
    uint64_t count = 0;
    uint64_t red = 0, green = 0, blue = 0;
    int children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Links the inner nodes of one level into a list whose head is reducible_[level]; -1 ends it.
    int nextReducible = -1;
  };

  // Prefers an id freed by Reduce, and resets that node so no old sums or children remain. Inner
  // nodes go to the head of their level's list, so Reduce takes the newest first.
  int NewNode(int level) {
    int id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
      nodes_[id] = Node{};
    } else {
      id = static_cast<int>(nodes_.size());
      nodes_.emplace_back();
    }
    if (level >= depth_) {
      nodes_[id].leaf = true;
      ++leafCount_;
    } else {
      nodes_[id].nextReducible = reducible_[level];
      reducible_[level] = id;
    }
    return id;
  }

  // Merges the children of one inner node at the deepest level that still has any. Nodes further
  // down have already been merged, so these children are all leaves and their sums can simply be
  // added. Returns false when no inner node is left.
  bool Reduce() {
    int level = depth_ - 1;
    while (level > 0 && reducible_[level] < 0) --level;
    const int id = reducible_[level];
    if (id < 0) return false;
    reducible_[level] = nodes_[id].nextReducible;
    Node& node = nodes_[id];
    int children = 0;
    for (int& child : node.children) {
      if (child < 0) continue;
      const Node& c = nodes_[child];
      node.count += c.count;
      node.red += c.red;
      node.green += c.green;
      node.blue += c.blue;
      // The id may be reused by the next NewNode, so the link to it is cut straight away.
      free_.push_back(child);
      child = -1;
      ++children;
    }
    node.leaf = true;
    // The children go and their parent becomes a leaf: merging three takes away two.
    leafCount_ -= children - 1;
    return true;
  }

  void Walk(int id, std::vector<Rgb>& out) const {
    const Node& n = nodes_[id];
    if (n.leaf) {
      // A leaf without pixels has no mean, and dividing by its count would fail.
      if (n.count == 0) return;
      // The mean over the pixels, rounded down, so frequent colours weigh more.
      out.push_back(Rgb{static_cast<uint8_t>(n.red / n.count), static_cast<uint8_t>(n.green / n.count),
                        static_cast<uint8_t>(n.blue / n.count)});
      return;
    }
    for (int child : n.children)
      if (child >= 0) Walk(child, out);
  }

  int maxColours_;
  int depth_;
  int root_ = -1;
  int leafCount_ = 0;
  int reducible_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<Node> nodes_;
  std::vector<int> free_;
};

// Calls f(rowPointer, y) for every row as 24-bit blue, green, red.
template <class F>
void ForEachBgrRow(const Bitmap& bitmap, std::vector<uint8_t>& scratch, F&& f) {
  // 24-bit rows are handed over in place. Other layouts go through scratch, which the next row
  // overwrites, so f must not keep the pointer.
  const bool direct = bitmap.layout() == PixelLayout::Bits24;
  if (!direct) scratch.resize(static_cast<size_t>(bitmap.width()) * 3);
  for (int y = 0; y < bitmap.height(); ++y) {
    if (direct) {
      f(bitmap.row(y), y);
    } else {
      RowToBgr24(bitmap, y, scratch.data());
      f(scratch.data(), y);
    }
  }
}

std::array<Rgb, 256> BuildOptimizedPalette(const Bitmap& bitmap, std::vector<uint8_t>& scratch) {
  // 236 is what the 20 system colours leave of 256. At eight levels a leaf is one exact colour, so
  // a picture with no more than 236 colours keeps them unchanged.
  ColourQuantizer quantizer(236, 8);
  const int w = bitmap.width();
  ForEachBgrRow(bitmap, scratch, [&](const uint8_t* row, int) {
    for (int x = 0; x < w; ++x) quantizer.Add(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  });
  std::array<Rgb, 256> table{};
  const auto& system = DefaultPalette20();
  // System colours take entries 0 to 9 and 246 to 255, with the octree colours from 10 on.
  for (int i = 0; i < 10; ++i) table[i] = system[i];
  const std::vector<Rgb> colours = quantizer.Colours();
  const size_t n = std::min<size_t>(colours.size(), 236);
  for (size_t i = 0; i < n; ++i) table[10 + i] = colours[i];
  // Entries between the last octree colour and 245 stay black: black is entry 0
  // already and the lower index wins a tie, so they never draw pixels.
  for (int i = 0; i < 10; ++i) table[246 + i] = system[10 + i];
  return table;
}

template <class Lookup, class Ditherer>
void MapPixels(const Bitmap& bitmap, std::vector<uint8_t>& scratch, Lookup& lookup, const Rgb* table,
               PaletteImage& result) {
  const int w = bitmap.width();
  // One ditherer serves the whole picture, as its buffers bring the errors of earlier rows to the
  // next.
  Ditherer ditherer(w);
  ForEachBgrRow(bitmap, scratch, [&](const uint8_t* row, int y) {
    // Even rows run left to right and odd rows back again, so diffused errors do not always drift
    // to the same side.
    const int dir = (y & 1) ? -1 : 1;
    ditherer.Row(row, result.indices.data() + static_cast<size_t>(y) * w, w, dir, lookup, table);
  });
}

template <class Lookup>
void MapWithDither(const Bitmap& bitmap, std::vector<uint8_t>& scratch, Lookup& lookup, GifDitherMode dither,
                   PaletteImage& result) {
  // The table must be filled by now: ditherers read it to measure their errors.
  const Rgb* table = result.colorTable.data();
  switch (dither) {
    case GifDitherMode::FloydSteinberg:
      MapPixels<Lookup, FloydSteinbergDitherer>(bitmap, scratch, lookup, table, result);
      return;
    case GifDitherMode::Stucki:
      MapPixels<Lookup, KernelDitherer<kStucki>>(bitmap, scratch, lookup, table, result);
      return;
    case GifDitherMode::Sierra:
      MapPixels<Lookup, KernelDitherer<kSierra>>(bitmap, scratch, lookup, table, result);
      return;
    case GifDitherMode::JarvisJudiceNinke:
      MapPixels<Lookup, KernelDitherer<kJarvis>>(bitmap, scratch, lookup, table, result);
      return;
    case GifDitherMode::StevensonArce:
      MapPixels<Lookup, KernelDitherer<kStevensonArce>>(bitmap, scratch, lookup, table, result);
      return;
    case GifDitherMode::Burkes:
      MapPixels<Lookup, KernelDitherer<kBurkes>>(bitmap, scratch, lookup, table, result);
      return;
    case GifDitherMode::Nearest:
    default:
      MapPixels<Lookup, NearestDitherer>(bitmap, scratch, lookup, table, result);
      return;
  }
}

}  // namespace

PaletteImage ReduceToPaletteCopy(const Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither) {
  PaletteImage result;
  result.width = bitmap.width();
  result.height = bitmap.height();
  // An empty bitmap still gets its palette; the return before the mapping leaves indices empty.
  if (bitmap.empty()) {
    result.width = result.height = 0;
  }
  std::vector<uint8_t> scratch;
  std::array<Rgb, 256>& table = result.colorTable;
  table.fill(Rgb{});
  // How many entries FastColourLookup may choose from, so the black filling after a short palette
  // is never picked.
  int count = 0;
  switch (palette) {
    case GifPaletteMode::Windows20: {
      const auto& p = DefaultPalette20();
      std::copy(p.begin(), p.end(), table.begin());
      count = 20;
      break;
    }
    case GifPaletteMode::WindowsHalftone256: {
      const auto& p = HalftonePalette256();
      std::copy(p.begin(), p.end(), table.begin());
      count = 256;
      break;
    }
    case GifPaletteMode::WindowsGray4:
      table[0] = Rgb{0, 0, 0};
      table[1] = Rgb{128, 128, 128};
      table[2] = Rgb{192, 192, 192};
      table[3] = Rgb{255, 255, 255};
      count = 4;
      break;
    case GifPaletteMode::BlackWhite:
      // Entry 0 is already black from the fill above.
      table[1] = Rgb{255, 255, 255};
      count = 2;
      break;
    case GifPaletteMode::Gray256:
      for (int i = 0; i < 256; ++i) table[i] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
      count = 256;
      break;
    case GifPaletteMode::Netscape:
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            table[36 * r + 6 * g + b] =
                Rgb{static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g), static_cast<uint8_t>(51 * b)};
      count = 216;
      break;
    case GifPaletteMode::OptimizedWindows256:
      table = BuildOptimizedPalette(bitmap, scratch);
      count = 256;
      break;
  }
  if (result.width == 0) return result;
  result.indices.assign(static_cast<size_t>(result.width) * static_cast<size_t>(result.height), 0);

  // Three tables are laid out so that a formula gives the index; the others need a search. A
  // change to the order of one of those tables must be made in its lookup as well.
  switch (palette) {
    case GifPaletteMode::Netscape: {
      CubeLookup lookup;
      MapWithDither(bitmap, scratch, lookup, dither, result);
      break;
    }
    case GifPaletteMode::Gray256: {
      LuminanceLookup lookup;
      MapWithDither(bitmap, scratch, lookup, dither, result);
      break;
    }
    case GifPaletteMode::BlackWhite: {
      ThresholdLookup lookup;
      MapWithDither(bitmap, scratch, lookup, dither, result);
      break;
    }
    default: {
      FastColourLookup lookup(table.data(), count);
      MapWithDither(bitmap, scratch, lookup, dither, result);
      break;
    }
  }
  return result;
}

PaletteImage ReduceToPalette(Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither) {
  // Changes the caller's bitmap for good; its rows can then be read in place without scratch.
  ConvertLayout(bitmap, PixelLayout::Bits24);
  return ReduceToPaletteCopy(bitmap, palette, dither);
}

// Runs the same builder as OptimizedWindows256, so that mode yields this very table for the same
// bitmap.
std::array<Rgb, 256> OptimizedPalette(const Bitmap& bitmap) {
  std::vector<uint8_t> scratch;
  return BuildOptimizedPalette(bitmap, scratch);
}

}  // namespace dravonel
