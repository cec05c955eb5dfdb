/*
 * Stores pixels as padded rows in one block and moves them between palette, 16-bit, 24-bit and
 * 32-bit layouts. The size check comes before allocation, and the resulting stride governs how
 * rows are found. Conversions meet in the middle at 24-bit blue, green, red: RowToBgr24 decodes a
 * source row, then StoreIndex or WriteDirect encodes it for the target. Palette targets also go
 * through a NearestCache, which reads the target's palette while the loop runs, so that palette
 * must not change meanwhile. StretchCopy and DrawKeyed clip their rectangle first and index rows
 * only inside the clipped range.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace dravonel {

int BitsPerPixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Bits1: return 1;
    case PixelLayout::Bits4: return 4;
    case PixelLayout::Bits8: return 8;
    // 15 colour bits still occupy a whole 16-bit word, so sizes are computed with 16.
    case PixelLayout::Bits15: return 16;
    case PixelLayout::Bits16: return 16;
    case PixelLayout::Bits24: return 24;
    case PixelLayout::Bits32: return 32;
  }
  return 24;
}

bool IsPaletteLayout(PixelLayout layout) {
  return layout == PixelLayout::Bits1 || layout == PixelLayout::Bits4 || layout == PixelLayout::Bits8;
}

int MaxPaletteSize(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Bits1: return 2;
    case PixelLayout::Bits4: return 16;
    case PixelLayout::Bits8: return 256;
    default: return 0;
  }
}

// Works in 64 bits because width times 32 can exceed an int. For example, 5 pixels of 24 bits are
// 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes, of which the last one is padding.
size_t Bitmap::StrideFor(int width, PixelLayout layout) {
  const uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(BitsPerPixel(layout));
  return static_cast<size_t>(((bits + 31) / 32) * 4);
}

bool Bitmap::SizeFits(int64_t width, int64_t height, PixelLayout layout) {
  if (width < 0 || height < 0) return false;
  if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) return false;
  const uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(BitsPerPixel(layout));
  const uint64_t stride = ((bits + 31) / 32) * 4;
  // Dividing the limit first keeps the product on the next line from wrapping around 64 bits. With
  // a height of 65536 the widest accepted stride is 2^31 / 65536 = 32768 bytes. A height of 0
  // skips the division and fits.
  if (height != 0 && stride > kMaxBitmapBytes / static_cast<uint64_t>(height)) return false;
  return stride * static_cast<uint64_t>(height) <= kMaxBitmapBytes;
}

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int width, int height, PixelLayout layout, Fill fill) : layout_(layout) {
  // Negative sizes also end here, since SizeFits rejects them. The throw comes before any size is
  // stored or memory requested.
  if (!SizeFits(width, height, layout)) throw BitmapTooLarge();
  width_ = width;
  height_ = height;
  stride_ = StrideFor(width, layout);
  const size_t bytes = byteSize();
  // With a width or height of 0 nothing is allocated and the buffer stays at its default, so
  // callers test empty() before touching rows.
  if (bytes) {
    data_ = AllocatePixels(bytes, fill == Fill::Zero);
    // Row padding is written to files as it is (BMP rows are stored whole):
    // it must never carry leftover heap memory.
    const size_t whole = static_cast<size_t>(width) * static_cast<size_t>(BitsPerPixel(layout)) / 8;
    // The clearing starts at the first byte not completely filled by pixels, so the unused bits of
    // a partly used byte are zeroed too. A 1-bit row of 10 pixels has one whole byte and a stride
    // of 4, so bytes 1 to 3 are cleared, including the byte that will hold pixels 8 and 9.
    if (fill == Fill::Uninitialized && whole < stride_) {
      for (int y = 0; y < height; ++y) std::memset(row(y) + whole, 0, stride_ - whole);
    }
  }
  // A palette layout starts with a full fixed palette, so nearest-entry searches work at once.
  // ConvertedCopy relies on this and sets no palette of its own.
  if (IsPaletteLayout(layout)) {
    switch (layout) {
      case PixelLayout::Bits1: palette_.assign(BlackWhitePalette().begin(), BlackWhitePalette().end()); break;
      case PixelLayout::Bits4: palette_.assign(StandardPalette16().begin(), StandardPalette16().end()); break;
      default: palette_.assign(HalftonePalette256().begin(), HalftonePalette256().end()); break;
    }
  }
}

Bitmap::Bitmap(const Bitmap& other)
    : width_(other.width_),
      height_(other.height_),
      layout_(other.layout_),
      stride_(other.stride_),
      palette_(other.palette_),
      hasAlpha_(other.hasAlpha_),
      transparent_(other.transparent_),
      transparentColour_(other.transparentColour_) {
  const size_t bytes = byteSize();
  if (bytes) {
    // The memory need not be zeroed, because the copy below overwrites every byte, padding
    // included.
    data_ = AllocatePixels(bytes, false);
    std::memcpy(data_.get(), other.data_.get(), bytes);
  }
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) {
    // The copy is finished before this bitmap is touched, so a failed allocation leaves the old
    // picture intact.
    Bitmap copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      layout_(other.layout_),
      stride_(other.stride_),
      data_(std::move(other.data_)),
      palette_(std::move(other.palette_)),
      hasAlpha_(other.hasAlpha_),
      transparent_(other.transparent_),
      transparentColour_(other.transparentColour_) {
  // The size and stride are plain numbers that a move leaves behind. Resetting them makes the
  // source empty(), so its dimensions do not describe pixels it has given away. Its layout and
  // transparency settings stay as they were.
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  // Without this test a self-assignment would reach the lines that zero the source's size and lose
  // the picture's dimensions.
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    layout_ = other.layout_;
    stride_ = other.stride_;
    data_ = std::move(other.data_);
    palette_ = std::move(other.palette_);
    hasAlpha_ = other.hasAlpha_;
    transparent_ = other.transparent_;
    transparentColour_ = other.transparentColour_;
    other.width_ = other.height_ = 0;
    other.stride_ = 0;
  }
  return *this;
}

void Bitmap::setSize(int width, int height) {
  // Built first because it may throw; the old palette is moved out only after the allocation has
  // succeeded. The palette move then replaces the fixed palette that the constructor supplied.
  Bitmap fresh(width, height, layout_);
  fresh.palette_ = std::move(palette_);
  fresh.hasAlpha_ = hasAlpha_;
  fresh.transparent_ = transparent_;
  fresh.transparentColour_ = transparentColour_;
  *this = std::move(fresh);
}

namespace {

// The top bits are repeated in the empty low bits so that the range ends are reached exactly: 0
// stays 0 and 31 becomes 248 | 7 = 255. A middle level of 16 becomes 128 | 4 = 132.
inline uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline uint8_t Expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// A palette may have fewer entries than the pixel bits can address, so the index is checked and a
// missing entry reads as black.
inline Rgb PaletteColour(const std::vector<Rgb>& palette, int index) {
  if (index >= 0 && static_cast<size_t>(index) < palette.size()) return palette[static_cast<size_t>(index)];
  return Rgb{};
}

// For 1 bit, pixel 10 is in byte 1, and a shift by 7 - 2 = 5 brings its bit down. For 4 bits, an
// odd x takes the low nibble and an even x the high one.
inline int RawIndex(const uint8_t* row, int x, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Bits1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case PixelLayout::Bits4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

// For 1 and 4 bits this changes only the pixel's own bits and keeps its neighbours in the same
// byte, so the byte must already hold defined contents. Index bits beyond the layout's width are
// dropped.
inline void StoreIndex(uint8_t* row, int x, PixelLayout layout, int index) {
  switch (layout) {
    case PixelLayout::Bits1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (index & 1) row[x >> 3] |= bit; else row[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case PixelLayout::Bits4:
      if (x & 1) row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
      else row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
      break;
    default: row[x] = static_cast<uint8_t>(index); break;
  }
}

inline Rgb ReadDirect(const uint8_t* row, int x, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Bits15: {
      // The word is assembled from single bytes, so the result does not depend on the processor's
      // byte order or on the row's alignment.
      const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      return Rgb{Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31)};
    }
    case PixelLayout::Bits16: {
      const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      return Rgb{Expand5((w >> 11) & 31), Expand6((w >> 5) & 63), Expand5(w & 31)};
    }
    case PixelLayout::Bits24: return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case PixelLayout::Bits32: return Rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    default: return Rgb{};
  }
}

// Levels are cut to 5 or 6 bits, not rounded: 200 is stored as 25 and ReadDirect returns it as
// 206. A level that came from Expand5 or Expand6 at the same width survives the round trip
// unchanged.
inline void WriteDirect(uint8_t* row, int x, PixelLayout layout, Rgb c) {
  switch (layout) {
    case PixelLayout::Bits15: {
      const unsigned w = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
      row[2 * x] = static_cast<uint8_t>(w);
      row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
      break;
    }
    case PixelLayout::Bits16: {
      const unsigned w = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
      row[2 * x] = static_cast<uint8_t>(w);
      row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
      break;
    }
    case PixelLayout::Bits24:
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
      break;
    // The fourth byte is left alone, so a caller that needs a particular value there must set it,
    // before or after this call.
    case PixelLayout::Bits32:
      row[4 * x] = c.b;
      row[4 * x + 1] = c.g;
      row[4 * x + 2] = c.r;
      break;
    default: break;
  }
}

// Remembers recent nearest-entry answers so that converting a photograph does
// not scan the palette for every pixel.  Direct-mapped on a hash of the colour.
class NearestCache {
 public:
  // The palette is viewed, not copied: it must outlive the cache and stay unchanged, or remembered
  // answers become stale.
  explicit NearestCache(std::span<const Rgb> palette) : palette_(palette), keys_(kSize, kEmpty), values_(kSize) {}
  int find(Rgb c) {
    const uint32_t key = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    // The product wraps at 32 bits and its top 16 bits choose the slot, which is therefore below
    // kSize. Key 1, for example, lands in slot 40503.
    const uint32_t slot = (key * 2654435761u) >> (32 - kBits);
    // The full colour is compared, so two colours that share a slot merely evict each other; the
    // cost is another palette scan, not a wrong index.
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = static_cast<uint8_t>(NearestPaletteIndex(palette_, c));
    }
    return values_[slot];
  }

 private:
  static constexpr int kBits = 16;
  static constexpr uint32_t kSize = 1u << kBits;
  // Real keys use only 24 bits, so this value cannot match a colour and every slot starts as a
  // miss.
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  std::span<const Rgb> palette_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
};

}  // namespace

Rgb Bitmap::pixel(int x, int y) const {
  const uint8_t* r = row(y);
  if (IsPaletteLayout(layout_)) return PaletteColour(palette_, RawIndex(r, x, layout_));
  return ReadDirect(r, x, layout_);
}

void Bitmap::setPixel(int x, int y, Rgb color) {
  uint8_t* r = row(y);
  if (IsPaletteLayout(layout_)) {
    // Each call searches the palette anew; the bulk conversions use NearestCache instead.
    StoreIndex(r, x, layout_, NearestPaletteIndex(palette_, color));
  } else {
    WriteDirect(r, x, layout_, color);
  }
}

int Bitmap::index(int x, int y) const { return RawIndex(row(y), x, layout_); }

void Bitmap::setIndex(int x, int y, int index) { StoreIndex(row(y), x, layout_, index); }

void Bitmap::fill(Rgb color) {
  if (empty()) return;
  if (IsPaletteLayout(layout_)) {
    const int idx = NearestPaletteIndex(palette_, color);
    for (int x = 0; x < width_; ++x) StoreIndex(row(0), x, layout_, idx);
  } else {
    for (int x = 0; x < width_; ++x) WriteDirect(row(0), x, layout_, color);
  }
  // Only row 0 is encoded pixel by pixel; the others are copies of its full stride, which works
  // for packed layouts as well.
  for (int y = 1; y < height_; ++y) std::memcpy(row(y), row(0), stride_);
}

const std::array<Rgb, 2>& BlackWhitePalette() {
  static const std::array<Rgb, 2> p{{{0, 0, 0}, {255, 255, 255}}};
  return p;
}

const std::array<Rgb, 16>& StandardPalette16() {
  static const std::array<Rgb, 16> p{{{0, 0, 0},
                                      {128, 0, 0},
                                      {0, 128, 0},
                                      {128, 128, 0},
                                      {0, 0, 128},
                                      {128, 0, 128},
                                      {0, 128, 128},
                                      {128, 128, 128},
                                      {192, 192, 192},
                                      {255, 0, 0},
                                      {0, 255, 0},
                                      {255, 255, 0},
                                      {0, 0, 255},
                                      {255, 0, 255},
                                      {0, 255, 255},
                                      {255, 255, 255}}};
  return p;
}

const std::array<Rgb, 20>& DefaultPalette20() {
  static const std::array<Rgb, 20> p{{{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                      {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                      {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}}};
  return p;
}

const std::array<Rgb, 256>& HalftonePalette256() {
  // Built once, on first use. 20 default colours, 216 cube colours and 20 greys fill the 256
  // entries exactly; cube step r = 1, g = 2, b = 3 is entry 20 + 36 + 12 + 3 = 71, colour (51,
  // 102, 153).
  static const std::array<Rgb, 256> p = [] {
    std::array<Rgb, 256> t{};
    size_t i = 0;
    for (const Rgb& c : DefaultPalette20()) t[i++] = c;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          t[i++] = Rgb{static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g), static_cast<uint8_t>(51 * b)};
    for (int k = 1; k <= 20; ++k) {
      const auto v = static_cast<uint8_t>(12 * k);
      t[i++] = Rgb{v, v, v};
    }
    return t;
  }();
  return p;
}

bool FourthByteVaries(const Bitmap& picture) {
  if (picture.layout() != PixelLayout::Bits32 || picture.empty()) return false;
  bool anyNonZero = false, anyTranslucent = false;
  // Stops at the end of a row once both facts are known. A single byte such as 100 proves both at
  // once, and so does a mix of 0 and 255.
  for (int y = 0; y < picture.height() && !(anyNonZero && anyTranslucent); ++y) {
    const uint8_t* row = picture.row(y);
    for (int x = 0; x < picture.width(); ++x) {
      const uint8_t a = row[4 * x + 3];
      anyNonZero |= a != 0;
      anyTranslucent |= a != 255;
    }
  }
  return anyNonZero && anyTranslucent;
}

// The result differs from v for every input: going up, 254 gives 255 but 255 turns back to 254;
// going down, 0 gives 1.
uint8_t NudgedLevel(uint8_t v, bool up) {
  if (up) return static_cast<uint8_t>(v < 255 ? v + 1 : v - 1);
  return static_cast<uint8_t>(v > 0 ? v - 1 : v + 1);
}

Rgb Nudged(Rgb c, bool up) { return Rgb{NudgedLevel(c.r, up), NudgedLevel(c.g, up), NudgedLevel(c.b, up)}; }

void MarkPaletteKey(Bitmap& picture, std::vector<Rgb>& palette, size_t key) {
  for (size_t i = 0; i < palette.size(); ++i) {
    // Duplicates before the key move down and those after it move up. With a key of (10, 10, 10),
    // an earlier twin becomes (9, 9, 9) and a later one (11, 11, 11). The key entry itself is
    // never changed, so the comparison stays valid throughout the loop.
    if (i != key && palette[i] == palette[key]) palette[i] = Nudged(palette[key], i > key);
  }
  picture.setTransparent(true, palette[key]);
}

// The largest distance is 3 * 255 * 255 = 195075, well within an int. An empty palette yields 0,
// which is then not a valid entry.
int NearestPaletteIndex(std::span<const Rgb> palette, Rgb c) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette.size(); ++i) {
    const int dr = int{c.r} - palette[i].r;
    const int dg = int{c.g} - palette[i].g;
    const int db = int{c.b} - palette[i].b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

void RowToBgr24(const Bitmap& bitmap, int y, uint8_t* out) {
  const uint8_t* r = bitmap.row(y);
  const int w = bitmap.width();
  switch (bitmap.layout()) {
    // Copies the pixels without the row padding, since out need only hold width * 3 bytes.
    case PixelLayout::Bits24: std::memcpy(out, r, static_cast<size_t>(w) * 3); return;
    case PixelLayout::Bits32:
      for (int x = 0; x < w; ++x) {
        out[3 * x] = r[4 * x];
        out[3 * x + 1] = r[4 * x + 1];
        out[3 * x + 2] = r[4 * x + 2];
      }
      return;
    case PixelLayout::Bits1:
    case PixelLayout::Bits4:
    case PixelLayout::Bits8: {
      const auto& pal = bitmap.palette();
      for (int x = 0; x < w; ++x) {
        const Rgb c = PaletteColour(pal, RawIndex(r, x, bitmap.layout()));
        out[3 * x] = c.b;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.r;
      }
      return;
    }
    default:
      for (int x = 0; x < w; ++x) {
        const Rgb c = ReadDirect(r, x, bitmap.layout());
        out[3 * x] = c.b;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.r;
      }
      return;
  }
}

Bitmap ConvertedCopy(const Bitmap& src, PixelLayout target) {
  // An unchanged layout gives a full copy, with its own palette and alpha flag. A real conversion
  // carries over only the size, the colours and the transparency mark.
  if (src.layout() == target) return src;
  Bitmap dst(src.width(), src.height(), target, Bitmap::Fill::Uninitialized);
  dst.setTransparent(src.transparent(), src.transparentColour());
  if (src.empty()) return dst;
  std::vector<uint8_t> bgr(static_cast<size_t>(src.width()) * 3);
  if (IsPaletteLayout(target)) {
    std::span<const Rgb> pal(dst.palette());
    NearestCache cache(pal);
    for (int y = 0; y < src.height(); ++y) {
      RowToBgr24(src, y, bgr.data());
      uint8_t* out = dst.row(y);
      // The pixels were left undefined, and StoreIndex keeps neighbouring bits, so the row needs a
      // known start.
      std::memset(out, 0, dst.stride());
      for (int x = 0; x < src.width(); ++x) {
        const Rgb c{bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]};
        StoreIndex(out, x, target, cache.find(c));
      }
    }
  } else {
    for (int y = 0; y < src.height(); ++y) {
      uint8_t* out = dst.row(y);
      // For a 32-bit target this also decides the fourth byte: WriteDirect does not write it, so
      // it ends up 0.
      std::memset(out, 0, dst.stride());
      if (target == PixelLayout::Bits24) {
        RowToBgr24(src, y, out);
        continue;
      }
      RowToBgr24(src, y, bgr.data());
      for (int x = 0; x < src.width(); ++x) {
        WriteDirect(out, x, target, Rgb{bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]});
      }
    }
  }
  return dst;
}

void ConvertLayout(Bitmap& bitmap, PixelLayout target) {
  if (bitmap.layout() == target) return;
  bitmap = ConvertedCopy(bitmap, target);
}

namespace {

// The part of [start, start + length) that lies inside [0, limit).
struct Span1D {
  int from, to;  // target coordinates, half-open
};
// The end is computed in 64 bits because start + length can exceed an int. A start of -3 with
// length 10 and limit 5 gives [0, 5); a start of 8 with length 4 gives the empty span [8, 8).
Span1D ClipSpan(int start, int length, int limit) {
  int64_t from = std::max<int64_t>(start, 0);
  int64_t to = std::min<int64_t>(int64_t{start} + length, limit);
  if (to < from) to = from;
  return Span1D{static_cast<int>(from), static_cast<int>(to)};
}

}  // namespace

void StretchCopy(const Bitmap& src, Bitmap& dst, Rect target) {
  if (src.empty() || dst.empty() || target.width <= 0 || target.height <= 0) return;
  const Span1D xs = ClipSpan(target.left, target.width, dst.width());
  const Span1D ys = ClipSpan(target.top, target.height, dst.height());
  if (xs.from >= xs.to || ys.from >= ys.to) return;
  std::vector<int> srcX(static_cast<size_t>(xs.to - xs.from));
  for (int x = xs.from; x < xs.to; ++x) {
    // Counted from the unclipped left edge, so clipping cuts the picture without shifting it.
    // Stretching 10 source columns over 4 takes columns 0, 2, 5 and 7; with left = -2, the first
    // visible pixel has t = 2 and takes column 5.
    const int64_t t = int64_t{x} - target.left;
    srcX[static_cast<size_t>(x - xs.from)] = static_cast<int>(t * src.width() / target.width);
  }
  // Palette layouts are excluded because equal indices may mean different colours in two palettes,
  // and because 1-bit and 4-bit pixels cannot be copied as whole bytes. The direct copy also
  // carries the fourth byte of 32-bit pixels.
  const bool sameLayout = src.layout() == dst.layout() && !IsPaletteLayout(dst.layout());
  const int bpp = BitsPerPixel(dst.layout()) / 8;
  std::vector<uint8_t> bgr(static_cast<size_t>(src.width()) * 3);
  std::optional<NearestCache> nearest;
  if (IsPaletteLayout(dst.layout())) nearest.emplace(std::span<const Rgb>(dst.palette()));
  int lastSrcY = -1;
  for (int y = ys.from; y < ys.to; ++y) {
    const int64_t t = int64_t{y} - target.top;
    const int sy = static_cast<int>(t * src.height() / target.height);
    uint8_t* out = dst.row(y);
    if (sameLayout) {
      const uint8_t* in = src.row(sy);
      for (int x = xs.from; x < xs.to; ++x) {
        std::memcpy(out + static_cast<size_t>(x) * bpp, in + static_cast<size_t>(srcX[static_cast<size_t>(x - xs.from)]) * bpp,
                    static_cast<size_t>(bpp));
      }
      continue;
    }
    // When enlarging, neighbouring target rows often share a source row, so the decoded row is
    // reused. The initial -1 matches no row and forces the first decode.
    if (sy != lastSrcY) {
      RowToBgr24(src, sy, bgr.data());
      lastSrcY = sy;
    }
    for (int x = xs.from; x < xs.to; ++x) {
      const size_t s = static_cast<size_t>(srcX[static_cast<size_t>(x - xs.from)]) * 3;
      const Rgb c{bgr[s + 2], bgr[s + 1], bgr[s]};
      if (nearest) {
        StoreIndex(out, x, dst.layout(), nearest->find(c));
      } else {
        WriteDirect(out, x, dst.layout(), c);
      }
    }
  }
}

void DrawKeyed(const Bitmap& src, Bitmap& dst, int left, int top, Rgb key, bool opaque) {
  // Byte 4 * x + 3 belongs to pixel x only in a 32-bit row, so the flag is dropped for other
  // layouts.
  opaque = opaque && dst.layout() == PixelLayout::Bits32;
  if (src.empty() || dst.empty()) return;
  const Span1D xs = ClipSpan(left, src.width(), dst.width());
  const Span1D ys = ClipSpan(top, src.height(), dst.height());
  if (xs.from >= xs.to || ys.from >= ys.to) return;
  std::vector<uint8_t> bgr(static_cast<size_t>(src.width()) * 3);
  std::optional<NearestCache> nearest;
  if (IsPaletteLayout(dst.layout())) nearest.emplace(std::span<const Rgb>(dst.palette()));
  for (int y = ys.from; y < ys.to; ++y) {
    RowToBgr24(src, y - top, bgr.data());
    uint8_t* out = dst.row(y);
    for (int x = xs.from; x < xs.to; ++x) {
      const size_t s = static_cast<size_t>(x - left) * 3;
      const Rgb c{bgr[s + 2], bgr[s + 1], bgr[s]};
      // The comparison is made after expansion to 8-bit levels, so for a 15-bit or 16-bit source
      // the key must be the expanded colour: a stored red of 16 matches 132, not 128.
      if (c == key) continue;
      if (nearest) {
        StoreIndex(out, x, dst.layout(), nearest->find(c));
      } else {
        WriteDirect(out, x, dst.layout(), c);
        if (opaque) out[4 * x + 3] = 255;
      }
    }
  }
}

}  // namespace dravonel
