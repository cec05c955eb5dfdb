/*
 * Turns a PCX file held in memory into a Bitmap. ReadPcx takes its fields from the 128-byte
 * header, picks the pixel layout from planes and bits, and settles the palette. Size checks
 * follow, before the bitmap is allocated. ScanLineReader then delivers one line of packed planes
 * at a time, and the loop rearranges it into a bitmap row. Lines must be read in order, because
 * the reader's position and unfinished run carry over from one to the next.
 */
#include "formats/PcxReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ByteCursor.h"
#include "platform/CheckedSize.h"
#include "platform/ImageError.h"

namespace dravonel {
namespace {

const char kPcxError[] = "Cannot load image. Invalid or unexpected PCX image format.";

[[noreturn]] void Fail(ImageErrorKind kind = ImageErrorKind::Corrupt) { throw ImageError(kind, kPcxError); }

// Spreads count levels evenly over 0..255: with 16 entries the step is 17, so entry 5 is 85. count
// must be at least 2, or the division is by zero.
std::vector<Rgb> GreyRamp(int count) {
  std::vector<Rgb> p(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (count - 1));
    p[static_cast<size_t>(i)] = {v, v, v};
  }
  return p;
}

// Produces the file's scan lines one at a time, raw or run-length decoded.
class ScanLineReader {
 public:
  ScanLineReader(const uint8_t* in, const uint8_t* end, bool rle) : in_(in), end_(end), rle_(rle) {}

  // Fills out with exactly size bytes or throws; a run longer than the line stays in runLeft_ and
  // value_ for the next call.
  void read(uint8_t* out, size_t size) {
    if (!rle_) {
      if (static_cast<size_t>(end_ - in_) < size) Fail(ImageErrorKind::Truncated);
      std::memcpy(out, in_, size);
      in_ += size;
      return;
    }
    size_t done = 0;
    while (done < size) {
      if (runLeft_ == 0) {
        if (in_ >= end_) Fail(ImageErrorKind::Truncated);
        const uint8_t b = *in_++;
        // Two set top bits mark a run: 0xC5 0x20 gives five bytes of 0x20. A count of zero (0xC0)
        // writes nothing, and the loop goes on to the next code.
        if (b >= 0xC0) {
          if (in_ >= end_) Fail(ImageErrorKind::Truncated);
          runLeft_ = b & 0x3F;
          value_ = *in_++;
          continue;
        }
        runLeft_ = 1;
        value_ = b;
      }
      const size_t n = std::min(runLeft_, size - done);
      std::memset(out + done, value_, n);
      done += n;
      runLeft_ -= n;
    }
  }

 private:
  const uint8_t* in_;
  const uint8_t* end_;
  bool rle_;
  size_t runLeft_ = 0;
  uint8_t value_ = 0;
};

}  // namespace

Bitmap ReadPcx(std::span<const uint8_t> data, const DecodeLimits& limits) {
  if (data.empty() || (data[0] != 10 && data[0] != 205)) return Bitmap();
  ByteCursor header(data, ByteOrder::Little, kPcxError);
  header.require(128);
  const uint8_t* h = data.data();
  const int version = h[1];
  const bool rle = h[2] == 1;
  const int bits = h[3];
  // The corners are inclusive, hence the + 1 below: 0 to 639 is 640 pixels wide.
  const int xMin = header.u16At(4), yMin = header.u16At(6), xMax = header.u16At(8), yMax = header.u16At(10);
  const int planes = h[65];
  const size_t bytesPerLine = header.u16At(66);
  const int paletteInfo = header.u16At(68);

  PixelLayout layout;
  if (planes == 1 && bits == 1) layout = PixelLayout::Bits1;
  else if ((planes == 1 && (bits == 2 || bits == 4)) || (planes == 4 && bits == 1)) layout = PixelLayout::Bits4;
  else if (planes == 1 && bits == 8) layout = PixelLayout::Bits8;
  else if (planes == 3 && bits == 8) layout = PixelLayout::Bits24;
  else throw ImageError(ImageErrorKind::Unsupported, "Invalid color format in PCX file.");

  if (xMax < xMin || yMax < yMin) Fail();
  const int width = xMax - xMin + 1;
  const int height = yMax - yMin + 1;
  // Keeps the pixel loops inside the line buffer: 100 pixels of 1 bit need 13 bytes, as 12 * 8 =
  // 96 is too few.
  if (bytesPerLine * 8 < static_cast<size_t>(width) * static_cast<size_t>(bits)) Fail();

  const uint8_t* in = data.data() + 128;
  const uint8_t* end = data.data() + data.size();
  std::vector<Rgb> palette;
  if (layout == PixelLayout::Bits1) {
    palette.assign(BlackWhitePalette().begin(), BlackWhitePalette().end());
  } else if (layout == PixelLayout::Bits4) {
    if (paletteInfo == 2) {
      palette = GreyRamp(16);
    } else if (version == 3) {
      palette.assign(StandardPalette16().begin(), StandardPalette16().end());
    } else {
      palette.resize(16);
      for (int i = 0; i < 16; ++i) palette[i] = {h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]};
    }
  } else if (layout == PixelLayout::Bits8) {
    if (data.size() >= 128 + 769 && data[data.size() - 769] == 12) {
      const uint8_t* p = end - 768;
      palette.resize(256);
      for (int i = 0; i < 256; ++i) palette[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
      // Moves the end before the marker, so the palette is neither counted nor decoded as pixels.
      end -= 769;
    } else {
      palette = GreyRamp(256);
    }
  }

  const size_t lineBytes = bytesPerLine * static_cast<size_t>(planes);
  const uint64_t needed = SaturatingMul(lineBytes, height);
  const uint64_t present = static_cast<uint64_t>(end - in);
  // A two-byte run gives at most 63 bytes.
  if (needed > (rle ? present * 63 : present)) Fail(ImageErrorKind::Truncated);
  limits.CheckPicture(width, height, layout, kPcxError);

  // The 4-bit branches below OR two pixels into each byte, so the rows must start at zero.
  Bitmap picture(width, height, layout, Bitmap::Fill::Zero);
  if (IsPaletteLayout(layout)) picture.setPalette(std::move(palette));

  ScanLineReader reader(in, end, rle);
  std::vector<uint8_t> line(lineBytes);
  for (int y = 0; y < height; ++y) {
    reader.read(line.data(), lineBytes);
    uint8_t* out = picture.row(y);
    if (layout == PixelLayout::Bits24) {
      // A line holds all its red bytes, then green, then blue, while the bitmap wants blue, green,
      // red for each pixel.
      const uint8_t* r = line.data();
      const uint8_t* g = r + bytesPerLine;
      const uint8_t* b = g + bytesPerLine;
      for (int x = 0; x < width; ++x, out += 3) {
        out[0] = b[x];
        out[1] = g[x];
        out[2] = r[x];
      }
    } else if (planes == 4) {
      for (int x = 0; x < width; ++x) {
        // Plane p supplies bit p of the index. Pixel 10 is bit 5 of byte 1 in each plane; being
        // even, it goes to the high half of output byte 5.
        const int shift = 7 - (x & 7);
        const size_t byte = static_cast<size_t>(x >> 3);
        int v = 0;
        for (int p = 0; p < 4; ++p) v |= ((line[p * bytesPerLine + byte] >> shift) & 1) << p;
        out[x >> 1] |= static_cast<uint8_t>(x & 1 ? v : v << 4);
      }
    } else if (bits == 2) {
      for (int x = 0; x < width; ++x) {
        // Four pixels share a byte, leftmost in the top bits: pixel 5 is in byte 1, shifted right
        // by 4.
        const int v = (line[static_cast<size_t>(x >> 2)] >> (6 - 2 * (x & 3))) & 3;
        out[x >> 1] |= static_cast<uint8_t>(x & 1 ? v : v << 4);
      }
    } else {
      // Copies only the bytes the width needs, since bytesPerLine may include padding that would
      // overrun the bitmap's row.
      std::memcpy(out, line.data(), (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8);
    }
  }
  return picture;
}

}  // namespace dravonel
