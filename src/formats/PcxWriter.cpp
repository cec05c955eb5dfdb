/*
 * Builds a PCX file in memory: header, run-length coded rows, then the palette block. EncodePcx
 * first reduces the palette to a 6-bit table, which serves the header's 16 colours, the pixels of
 * palette pictures and the closing 256 entries. Each row is split into red, green and blue planes,
 * which EncodePlane appends in that order.
 */
#include "formats/PcxWriter.h"

#include <algorithm>
#include <array>

#include "platform/ImageError.h"

namespace dravonel {

namespace {

using Palette6 = std::array<Rgb, 256>;  // components of 0..63

// Scales 0..63 to the full byte range: 63 gives 255 and 31 gives 125.
inline uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>(v * 255 / 63); }

void PutU16(uint8_t* at, unsigned v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

// Runs of at most 63 equal bytes; a lone byte below 0xC0 goes out as itself.
void EncodePlane(const uint8_t* plane, size_t size, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < size) {
    const uint8_t value = plane[i];
    size_t run = 1;
    while (run < 63 && i + run < size && plane[i + run] == value) ++run;
    // A lone byte of 0xC0 or more would read as a run count, so it is sent as a run of one: 0xC5
    // becomes 0xC1 0xC5.
    if (run >= 2 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 + run));
    out.push_back(value);
    i += run;
  }
}

}  // namespace

std::vector<uint8_t> EncodePcx(const Bitmap& bitmap) {
  if (bitmap.empty()) throw ImageError("Cannot write an empty image as PCX");
  if (bitmap.width() > 0xFFFF || bitmap.height() > 0xFFFF) throw ImageError("Image too large for PCX");

  const size_t w = static_cast<size_t>(bitmap.width());
  const unsigned h = static_cast<unsigned>(bitmap.height());
  const PixelLayout layout = bitmap.layout();

  Palette6 table{};
  const auto& pal = bitmap.palette();
  // Palette entries past the picture's own keep their default value, so an 8-bit index beyond the
  // palette still reads inside the table.
  for (size_t i = 0; i < pal.size() && i < table.size(); ++i) {
    table[i] = Rgb{static_cast<uint8_t>(pal[i].r >> 2), static_cast<uint8_t>(pal[i].g >> 2),
                   static_cast<uint8_t>(pal[i].b >> 2)};
  }

  std::vector<uint8_t> out(128, 0);
  // Only a guess that saves regrowth, with the pixel part capped at 64 MiB; the vector still grows
  // when needed.
  out.reserve(128 + std::min<size_t>(3 * w * h / 2, size_t{64} << 20) + 769);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  // The origin at offsets 4 to 7 stays zero, so the inclusive right and bottom edges are size
  // minus one.
  PutU16(&out[8], static_cast<unsigned>(w - 1));
  PutU16(&out[10], h - 1);
  PutU16(&out[12], static_cast<unsigned>(w));
  PutU16(&out[14], h);
  for (size_t i = 0; i < 16; ++i) {
    out[16 + 3 * i] = Expand6(table[i].r);
    out[17 + 3 * i] = Expand6(table[i].g);
    out[18 + 3 * i] = Expand6(table[i].b);
  }
  out[65] = 3;
  PutU16(&out[66], static_cast<unsigned>(w));
  PutU16(&out[68], 1);

  std::vector<uint8_t> planes(3 * w);  // red, green, blue
  std::vector<uint8_t> bgr(IsPaletteLayout(layout) || layout == PixelLayout::Bits24 ? 0 : 3 * w);
  uint8_t* red = planes.data();
  uint8_t* green = red + w;
  uint8_t* blue = green + w;
  for (int y = 0; y < bitmap.height(); ++y) {
    const uint8_t* src = bitmap.row(y);
    if (IsPaletteLayout(layout)) {
      for (size_t x = 0; x < w; ++x) {
        unsigned index;
        if (layout == PixelLayout::Bits1) index = (src[x >> 3] >> (7 - (x & 7))) & 1;
        else if (layout == PixelLayout::Bits4) index = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
        else index = src[x];
        const Rgb c = table[index];
        // Pixels go back to 8 bits by shifting: 255 became 63 in the table and comes out as 252.
        red[x] = static_cast<uint8_t>(c.r << 2);
        green[x] = static_cast<uint8_t>(c.g << 2);
        blue[x] = static_cast<uint8_t>(c.b << 2);
      }
    } else {
      if (layout != PixelLayout::Bits24) {
        RowToBgr24(bitmap, y, bgr.data());
        src = bgr.data();
      }
      for (size_t x = 0; x < w; ++x) {
        blue[x] = src[3 * x];
        green[x] = src[3 * x + 1];
        red[x] = src[3 * x + 2];
      }
    }
    // Each plane is encoded by its own call, so no run crosses a plane or a row.
    EncodePlane(red, w, out);
    EncodePlane(green, w, out);
    EncodePlane(blue, w, out);
  }

  // With 768 bytes after it, the marker stands 769 bytes before the end, where ReadPcx looks for
  // it in 8-bit files.
  out.push_back(0x0C);
  for (const Rgb& c : table) out.insert(out.end(), {Expand6(c.r), Expand6(c.g), Expand6(c.b)});
  return out;
}

}  // namespace dravonel
