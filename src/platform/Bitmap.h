#pragma once
// The bitmap used everywhere: the decoded picture of every reader, the working
// picture of a run, and the input of every writer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PixelMemory.h"

namespace dravonel {

enum class PixelLayout {
  Bits1,   // palette, 8 pixels per byte, most significant bit first
  Bits4,   // palette, 2 pixels per byte, high nibble first
  Bits8,   // palette, one index per byte
  Bits15,  // 16-bit little-endian words, 0RRRRRGGGGGBBBBB
  Bits16,  // 16-bit little-endian words, RRRRRGGGGGGBBBBB
  Bits24,  // blue, green, red
  Bits32,  // blue, green, red, fourth byte
};

int BitsPerPixel(PixelLayout layout);
bool IsPaletteLayout(PixelLayout layout);
// Palette size a layout can address: 2, 16, 256; 0 for direct-colour layouts.
int MaxPaletteSize(PixelLayout layout);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Decoded pictures may not exceed this many bytes of pixel storage.
inline constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 31;

class BitmapTooLarge : public std::runtime_error {
 public:
  BitmapTooLarge() : std::runtime_error("Bitmap too large") {}
};

class Bitmap {
 public:
  // Uninitialized leaves the pixels undefined; row padding is zero either way.
  enum class Fill { Zero, Uninitialized };

  Bitmap();  // empty, 24 bits
  Bitmap(int width, int height, PixelLayout layout, Fill fill = Fill::Zero);
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  ~Bitmap() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  PixelLayout layout() const { return layout_; }
  // Bytes per row: the row's bits rounded up to a multiple of 4 bytes.
  size_t stride() const { return stride_; }
  static size_t StrideFor(int width, PixelLayout layout);
  // True when a bitmap of this size fits kMaxBitmapBytes (and the sizes are non-negative).
  static bool SizeFits(int64_t width, int64_t height, PixelLayout layout);

  // Rows are addressed top row first.
  uint8_t* row(int y) { return data_.get() + static_cast<size_t>(y) * stride_; }
  const uint8_t* row(int y) const { return data_.get() + static_cast<size_t>(y) * stride_; }
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t byteSize() const { return stride_ * static_cast<size_t>(height_); }

  // Changes the size and keeps the layout and palette; the pixels are cleared to zero.
  void setSize(int width, int height);

  const std::vector<Rgb>& palette() const { return palette_; }
  std::vector<Rgb>& palette() { return palette_; }
  void setPalette(std::vector<Rgb> palette) { palette_ = std::move(palette); }

  // Whether a 32-bit picture's fourth byte is an alpha channel (straight, not
  // premultiplied) rather than filler.  The reader that made the picture
  // knows it; it is never guessed from the pixels later.  Copies carry it; a
  // picture of another layout never has it (a conversion to 32 bits gives
  // filler).
  bool hasAlpha() const { return hasAlpha_; }
  void setHasAlpha(bool on) { hasAlpha_ = on && layout_ == PixelLayout::Bits32; }

  bool transparent() const { return transparent_; }
  Rgb transparentColour() const { return transparentColour_; }
  void setTransparent(bool on, Rgb color = {}) {
    transparent_ = on;
    transparentColour_ = color;
  }

  // Slow, generic pixel access for tests and non-hot code.  A palette index
  // outside the palette reads as black.
  Rgb pixel(int x, int y) const;
  // Palette layouts store the nearest palette entry.
  void setPixel(int x, int y, Rgb color);
  // Palette index at (x, y) for palette layouts.
  int index(int x, int y) const;
  void setIndex(int x, int y, int index);

  // Fills every pixel with one colour (nearest palette entry for palette layouts).
  void fill(Rgb color);

 private:
  int width_ = 0;
  int height_ = 0;
  PixelLayout layout_ = PixelLayout::Bits24;
  size_t stride_ = 0;
  PixelBuffer data_;
  std::vector<Rgb> palette_;
  bool hasAlpha_ = false;
  bool transparent_ = false;
  Rgb transparentColour_{};
};

// Fixed palettes.
const std::array<Rgb, 2>& BlackWhitePalette();
// The 16 standard colours in BMP 4-bit order.
const std::array<Rgb, 16>& StandardPalette16();
// The platform's default 20-colour palette.
const std::array<Rgb, 20>& DefaultPalette20();
// The 256-colour halftone palette: the 20 default colours, the 6x6x6 cube with
// levels 0, 51, ..., 255 (entry 20 + 36r + 6g + b), then greys 12, 24, ..., 240.
const std::array<Rgb, 256>& HalftonePalette256();

// A colour level stored multiplied by its alpha (0..255) taken back to the
// level itself; 0 where the alpha is 0.
inline uint8_t Unpremultiply(uint32_t c, uint32_t a) {
  if (a == 0) return 0;
  const uint32_t v = (c * 255 + a / 2) / a;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// For formats that leave open whether a 32-bit picture's fourth byte is alpha
// or filler: alpha when some pixel's fourth byte is not 0 and some pixel's is
// not 255.  Writers that do not use the byte leave it all 0 (or all 255).
// The reader of such a format asks once, right after decoding.
bool FourthByteVaries(const Bitmap& picture);

// One level up or down, turning back at the end of the range: moves a colour
// off a transparency mark's colour that it must not share.
uint8_t NudgedLevel(uint8_t v, bool up);
Rgb Nudged(Rgb c, bool up);
// Marks the picture transparent with the colour of palette entry `key` (which
// must exist), after moving every other entry of that colour one level off it,
// so that the mark picks out the key's pixels alone.
void MarkPaletteKey(Bitmap& picture, std::vector<Rgb>& palette, size_t key);

// Nearest entry by squared RGB distance; the lower index wins a tie.
int NearestPaletteIndex(std::span<const Rgb> palette, Rgb color);

// Converts to another layout in place.  To 1, 4 or 8 bits each pixel takes the
// nearest entry of the black-and-white, standard-16 or halftone palette.  A
// conversion to the layout the bitmap already has does nothing.
void ConvertLayout(Bitmap& bitmap, PixelLayout target);
Bitmap ConvertedCopy(const Bitmap& bitmap, PixelLayout target);

// Converts one row to 24-bit blue, green, red (width * 3 bytes at out).
void RowToBgr24(const Bitmap& bitmap, int y, uint8_t* out);

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// Copies src into dst's rectangle taking exactly one source pixel per target
// pixel: source index = target index * source size / target size, rounded down.
// Clipped to dst.  Palette targets store the nearest palette entry.
void StretchCopy(const Bitmap& src, Bitmap& dst, Rect target);

// Draws src at (x, y) of dst, skipping every pixel whose RGB equals key.  Clipped to dst.
// With `opaque`, a 32-bit dst whose fourth byte is alpha gets 255 there for
// every pixel drawn; otherwise the fourth byte is left as it was.
void DrawKeyed(const Bitmap& src, Bitmap& dst, int x, int y, Rgb key, bool opaque = false);

}  // namespace dravonel
