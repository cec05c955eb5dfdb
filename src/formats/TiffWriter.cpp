/*
 * Builds a whole TIFF in one growing byte vector. EncodeTiff chooses an encoder by pixel layout,
 * and each encoder works in the same order: header, then the blocks that directory entries point
 * to, then the directory. A block's offset is the buffer position noted just before it is written,
 * so it is known by the time the entries are listed. WriteIfd must come last: it places the
 * directory behind the data and patches its position into the header, which was written with a
 * zero there.
 */
#include "formats/TiffWriter.h"

#include <algorithm>
#include <cstring>

#include "formats/RgbRows.h"

namespace dravonel {

namespace {

constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5;
constexpr char kSoftware[10] = {'T', 'a', 'l', 'v', 'i', 'm', 'o', 'r', 'e', 'n'};

// Positions in this buffer serve directly as file offsets, so nothing may be inserted before the
// header. Integers are split by shifts, which gives little-endian output whatever the byte order
// of the machine.
class TiffBuffer {
 public:
  // Reserves capacity only, the buffer stays empty. The 256 bytes the encoders add cover
  // everything besides pixels and colour map: for RGBA that is 8 header + 16 resolution + 8 sample
  // sizes + 10 software + 198 directory = 240.
  explicit TiffBuffer(size_t expectedSize) { bytes_.reserve(expectedSize); }
  uint32_t position() const { return static_cast<uint32_t>(bytes_.size()); }
  void u16(uint16_t v) { bytes_.insert(bytes_.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void u32(uint32_t v) {
    bytes_.insert(bytes_.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                 static_cast<uint8_t>(v >> 24)});
  }
  void raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  // Lengthens the buffer by size zero bytes and returns where they start, for rows that are
  // produced in place. The pointer holds only until the next write, which may move the storage.
  uint8_t* grow(size_t size) {
    const size_t at = bytes_.size();
    bytes_.resize(at + size);
    return bytes_.data() + at;
  }
  // Overwrites four bytes that must already be there; it never extends the buffer.
  void patchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Empties the buffer into the caller's hands, so it has to be the last call.
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// One directory entry. The value field holds the datum itself when it fits in 4 bytes, otherwise
// the offset of data written earlier; whoever fills the entry decides which, and WriteIfd doesn't
// check.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

// Sizes that do not fit a SHORT are written as LONG rather than cut to 16 bits.
Entry SizeEntry(uint16_t tag, uint32_t value) { return {tag, value > 0xFFFF ? kLong : kShort, 1, value}; }

// TIFF wants entries in ascending tag order and nothing here sorts them, so callers must list them
// that way. An entry takes 12 bytes, so 14 entries make 2 + 168 + 4 = 174 bytes.
void WriteIfd(TiffBuffer& out, const std::vector<Entry>& entries) {
  const uint32_t ifd = out.position();
  out.u16(static_cast<uint16_t>(entries.size()));
  for (const Entry& e : entries) {
    out.u16(e.tag);
    out.u16(e.type);
    out.u32(e.count);
    // Values shorter than 4 bytes sit in the low-order bytes.
    if (e.type == kShort && e.count == 1) {
      out.u16(static_cast<uint16_t>(e.value));
      out.u16(0);
    } else {
      // SHORT arrays come here too, since their value is an offset: a 4-bit colour map has a count
      // of 48 and needs all 32 bits for its position.
      out.u32(e.value);
    }
  }
  // A next-directory offset of zero ends the chain: the file holds one image.
  out.u32(0);
  // Byte 4 is the header field left open by WriteHeader, behind the 2 byte-order letters and the
  // 2-byte number 42.
  out.patchU32(4, ifd);
}

// Has to be the first write: WriteIfd patches at the fixed position 4, and the 8 bytes written
// here make 8 the first offset free for data.
void WriteHeader(TiffBuffer& out) {
  out.raw("II", 2);
  out.u16(42);
  out.u32(0);  // directory offset, filled in once the directory is placed
}

// Returns the offsets of XResolution, YResolution.
std::pair<uint32_t, uint32_t> WriteResolutions(TiffBuffer& out) {
  // A RATIONAL is stored as numerator then denominator, so both directions read 87.7 pixels per
  // unit, the unit being the inch given by tag 296.
  const uint32_t x = out.position();
  out.u32(877);
  out.u32(10);
  const uint32_t y = out.position();
  out.u32(877);
  out.u32(10);
  return {x, y};
}

uint32_t WriteSoftware(TiffBuffer& out) {
  const uint32_t at = out.position();
  out.raw(kSoftware, sizeof kSoftware);
  return at;
}

// The weights add up to 1000 and the sum isn't divided back, so white gives 255000. That is enough
// for comparing two colours, and fits an int.
int Luminance(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

std::vector<uint8_t> EncodeBilevel(const Bitmap& bitmap) {
  const uint32_t w = static_cast<uint32_t>(bitmap.width()), h = static_cast<uint32_t>(bitmap.height());
  // Rows are padded to whole bytes, as TIFF expects: 10 pixels take 2 bytes. Copying just these
  // bytes drops whatever padding the bitmap has beyond them.
  const size_t rowBytes = (w + 7) / 8;
  const uint32_t strip = static_cast<uint32_t>(rowBytes * h);
  TiffBuffer out(size_t{strip} + 256);
  WriteHeader(out);
  const uint32_t stripAt = out.position();
  for (int y = 0; y < bitmap.height(); ++y) out.raw(bitmap.row(y), rowBytes);
  const auto [xres, yres] = WriteResolutions(out);
  const uint32_t software = WriteSoftware(out);
  // Bits are written as stored, so a bitmap whose palette has the light colour
  // first is marked white-is-zero instead of coming out inverted.
  const auto& pal = bitmap.palette();
  // A palette of white then black compares 255000 > 0 and gives 0, white-is-zero. Black first,
  // equal brightness or fewer than two colours gives 1, black-is-zero.
  const uint32_t photometric = pal.size() >= 2 && Luminance(pal[0]) > Luminance(pal[1]) ? 0 : 1;
  WriteIfd(out, {{254, kLong, 1, 0},
                 SizeEntry(256, w),
                 SizeEntry(257, h),
                 {258, kShort, 1, 1},
                 {259, kShort, 1, 1},
                 {262, kShort, 1, photometric},
                 {273, kLong, 1, stripAt},
                 {277, kShort, 1, 1},
                 {278, kLong, 1, h},
                 {279, kLong, 1, strip},
                 {282, kRational, 1, xres},
                 {283, kRational, 1, yres},
                 {296, kShort, 1, 2},
                 {305, kAscii, sizeof kSoftware, software}});
  return out.take();
}

// bits is 4 or 8.  For 4 bits the picture is written width rounded down to a
// multiple of 4; the caller sends narrower 4-bit pictures here with bits 8.
std::vector<uint8_t> EncodePalette(const Bitmap& bitmap, int bits) {
  // True only for the narrow 4-bit pictures that EncodeTiff sends with bits 8; their pixels must
  // be unpacked to one per byte.
  const bool widen = bits == 8 && bitmap.layout() == PixelLayout::Bits4;
  // With bits 4, a width of 10 becomes 8 pixels in 4 bytes. With bits 8, a width of 3 stays 3
  // pixels in 3 bytes.
  const uint32_t w = bits == 4 ? static_cast<uint32_t>(bitmap.width()) / 4 * 4 : static_cast<uint32_t>(bitmap.width());
  const uint32_t h = static_cast<uint32_t>(bitmap.height());
  const size_t rowBytes = bits == 4 ? w / 2 : w;
  const uint32_t strip = static_cast<uint32_t>(rowBytes * h);
  const uint32_t entries = 1u << bits;
  TiffBuffer out(size_t{strip} + 6 * entries + 256);
  WriteHeader(out);

  const uint32_t colourMap = out.position();
  const auto& pal = bitmap.palette();
  // Indices past the end of the palette give black, because the colour map must hold 16 or 256
  // entries however short the palette is. Components are scaled to 16 bits by 256, so 255 becomes
  // 65280.
  auto component = [&](uint32_t i, int which) -> uint16_t {
    if (i >= pal.size()) return 0;
    const Rgb c = pal[i];
    return static_cast<uint16_t>((which == 0 ? c.r : which == 1 ? c.g : c.b) * 256);
  };
  // TIFF stores the map by component, all reds, then all greens, then all blues, hence the
  // component in the outer loop.
  for (int which = 0; which < 3; ++which)
    for (uint32_t i = 0; i < entries; ++i) out.u16(component(i, which));

  const auto [xres, yres] = WriteResolutions(out);
  const uint32_t software = WriteSoftware(out);
  const uint32_t stripAt = out.position();
  for (int y = 0; y < bitmap.height(); ++y) {
    const uint8_t* src = bitmap.row(y);
    if (widen) {
      uint8_t* dst = out.grow(rowBytes);
      // The left pixel of a pair is in the high half of the byte: 0xA3 becomes 0x0A and 0x03.
      for (uint32_t x = 0; x < w; ++x) dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
    } else {
      out.raw(src, rowBytes);
    }
  }
  WriteIfd(out, {{254, kLong, 1, 0},
                 SizeEntry(256, w),
                 SizeEntry(257, h),
                 {258, kShort, 1, static_cast<uint32_t>(bits)},
                 {259, kShort, 1, 1},
                 {262, kShort, 1, 3},
                 {273, kLong, 1, stripAt},
                 {277, kShort, 1, 1},
                 {278, kLong, 1, h},
                 {279, kLong, 1, strip},
                 {282, kRational, 1, xres},
                 {283, kRational, 1, yres},
                 {296, kShort, 1, 2},
                 {305, kAscii, sizeof kSoftware, software},
                 {320, kShort, 3 * entries, colourMap}});
  return out.take();
}

// Three samples per pixel, or four with the alpha channel as an
// unassociated extra sample.
std::vector<uint8_t> EncodeRgb(const Bitmap& bitmap, bool alpha) {
  const uint32_t samples = alpha ? 4 : 3;
  const uint32_t w = static_cast<uint32_t>(bitmap.width()), h = static_cast<uint32_t>(bitmap.height());
  const size_t rowBytes = size_t{w} * samples;
  const uint32_t strip = static_cast<uint32_t>(rowBytes * h);
  TiffBuffer out(size_t{strip} + 256);
  WriteHeader(out);
  const auto [xres, yres] = WriteResolutions(out);
  // Three or four SHORTs take 6 or 8 bytes, too many for the entry's value field, so they are
  // stored apart and tag 258 points at them.
  const uint32_t bitsPerSample = out.position();
  for (uint32_t i = 0; i < samples; ++i) out.u16(8);
  const uint32_t software = WriteSoftware(out);
  const uint32_t stripAt = out.position();
  for (int y = 0; y < bitmap.height(); ++y) {
    if (alpha) {
      // The row is converted straight into the file buffer; grow is called afresh for each row
      // because the previous pointer may be stale.
      RowToRgba32(bitmap, y, out.grow(rowBytes));
    } else {
      RowToRgb24(bitmap, y, out.grow(rowBytes));
    }
  }
  std::vector<Entry> entries = {{254, kLong, 1, 0},
                                   SizeEntry(256, w),
                                   SizeEntry(257, h),
                                   {258, kShort, samples, bitsPerSample},
                                   {259, kShort, 1, 1},
                                   {262, kShort, 1, 2},
                                   {273, kLong, 1, stripAt},
                                   {277, kShort, 1, samples},
                                   {278, kLong, 1, h},
                                   {279, kLong, 1, strip},
                                   {282, kRational, 1, xres},
                                   {283, kRational, 1, yres},
                                   {284, kShort, 1, 1},
                                   {296, kShort, 1, 2},
                                   {305, kAscii, sizeof kSoftware, software}};
  // 338 is higher than the tags already listed, so appending it keeps the ascending order.
  if (alpha) entries.push_back({338, kShort, 1, 2});  // ExtraSamples: unassociated alpha
  WriteIfd(out, entries);
  return out.take();
}

}  // namespace

std::vector<uint8_t> EncodeTiff(const Bitmap& bitmap, bool alpha) {
  if (bitmap.empty()) return {};
  switch (bitmap.layout()) {
    case PixelLayout::Bits1: return EncodeBilevel(bitmap);
    // A 4-bit picture narrower than 4 pixels would be written 0 pixels wide,
    // which no reader accepts; it goes out as 8-bit palette colour instead.
    case PixelLayout::Bits4: return EncodePalette(bitmap, bitmap.width() >= 4 ? 4 : 8);
    case PixelLayout::Bits8: return EncodePalette(bitmap, 8);
    // Alpha counts only for 32-bit pictures, as other layouts have no fourth byte to take it from.
    default: return EncodeRgb(bitmap, alpha && bitmap.layout() == PixelLayout::Bits32);
  }
}

}  // namespace dravonel
