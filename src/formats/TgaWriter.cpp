#include "formats/TgaWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/ImageError.h"

namespace dravonel {

namespace {

// Encodes one row of n pixels of b bytes.  A raw packet stops before the first
// pair of equal neighbours; with no such pair the last pixel is left for a
// packet of its own.
void EncodeRow(const uint8_t* row, size_t n, size_t b, std::vector<uint8_t>& out) {
  auto same = [&](size_t i, size_t j) { return std::memcmp(row + i * b, row + j * b, b) == 0; };
  size_t i = 0;
  while (i < n) {
    const size_t remaining = n - i;
    size_t raw;
    if (remaining == 1) {
      raw = 1;
    } else {
      size_t j = i;
      while (j + 1 < n && j - i < 128 && !same(j, j + 1)) ++j;
      raw = j + 1 < n ? j - i : remaining - 1;
    }
    raw = std::min<size_t>(raw, 128);
    if (raw > 0) {
      out.push_back(static_cast<uint8_t>(raw - 1));
      out.insert(out.end(), row + i * b, row + (i + raw) * b);
      i += raw;
      continue;
    }
    size_t count = 1;
    while (count < 128 && i + count < n && same(i, i + count)) ++count;
    out.push_back(static_cast<uint8_t>(count - 1 + 128));
    out.insert(out.end(), row + i * b, row + (i + 1) * b);
    i += count;
  }
}

}  // namespace

std::vector<uint8_t> EncodeTga(const Bitmap& bitmap, bool alpha) {
  if (bitmap.empty()) return {};
  if (bitmap.width() > 0xFFFF || bitmap.height() > 0xFFFF) throw ImageError("Image too large for TGA");

  const PixelLayout layout = bitmap.layout();
  const bool paletted = IsPaletteLayout(layout);
  size_t bytesPerPixel;
  switch (layout) {
    case PixelLayout::Bits15:
    case PixelLayout::Bits16: bytesPerPixel = 2; break;
    case PixelLayout::Bits24: bytesPerPixel = 3; break;
    case PixelLayout::Bits32: bytesPerPixel = 4; break;
    default: bytesPerPixel = 1; break;
  }
  const size_t w = static_cast<size_t>(bitmap.width());
  const size_t h = static_cast<size_t>(bitmap.height());

  std::vector<uint8_t> out;
  out.reserve(18 + (paletted ? 768 : 0) + std::min<size_t>(w * h * bytesPerPixel, size_t{64} << 20));
  const uint8_t header[18] = {0,
                              static_cast<uint8_t>(paletted ? 1 : 0),
                              static_cast<uint8_t>(paletted ? 9 : 10),
                              0, 0,
                              0x00, 0x01,  // colour map length 256, also without a map
                              24,
                              0, 0, 0, 0,
                              static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                              static_cast<uint8_t>(bytesPerPixel * 8),
                              // top-down rows; 8 attribute (alpha) bits when the fourth byte is alpha
                              static_cast<uint8_t>(alpha && layout == PixelLayout::Bits32 ? 0x28 : 0x20)};
  out.insert(out.end(), header, header + sizeof header);

  if (paletted) {
    const auto& pal = bitmap.palette();
    for (size_t i = 0; i < 256; ++i) {
      const Rgb c = i < pal.size() ? pal[i] : Rgb{};
      out.insert(out.end(), {c.b, c.g, c.r});
    }
  }

  // Rows that are not stored the way they are written are converted here.
  const bool convert = layout == PixelLayout::Bits1 || layout == PixelLayout::Bits4 || layout == PixelLayout::Bits16;
  std::vector<uint8_t> converted(convert ? w * bytesPerPixel : 0);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.row(static_cast<int>(y));
    if (layout == PixelLayout::Bits1) {
      for (size_t x = 0; x < w; ++x) converted[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
      src = converted.data();
    } else if (layout == PixelLayout::Bits4) {
      for (size_t x = 0; x < w; ++x) converted[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
      src = converted.data();
    } else if (layout == PixelLayout::Bits16) {
      // 5-6-5 to 5-5-5: the low green bit is dropped.
      for (size_t x = 0; x < w; ++x) {
        const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
        const unsigned v15 = ((v >> 1) & 0x7FE0) | (v & 0x1F);
        converted[2 * x] = static_cast<uint8_t>(v15);
        converted[2 * x + 1] = static_cast<uint8_t>(v15 >> 8);
      }
      src = converted.data();
    }
    EncodeRow(src, w, bytesPerPixel, out);
  }
  return out;
}

}  // namespace dravonel
