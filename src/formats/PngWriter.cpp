/*
 * Turns a Bitmap into a complete PNG byte stream held in memory, written front to back in one
 * pass. The layout and the alpha flag fix the colour type, sample depth and row size first, and
 * the header, palette, transparency and row code all follow from them. Each row is converted if
 * need be, filtered and fed to a single deflate stream, whose output collects in a fixed buffer
 * that becomes an IDAT chunk whenever it fills. Chunks go straight to the result, so the order of
 * the calls is the order in the file.
 */
#include "formats/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/RgbRows.h"
#include "platform/ImageError.h"

namespace dravonel {

namespace {

// Size of the compression buffer and so of each full IDAT chunk; only the last one may be shorter.
constexpr size_t kIdatSize = 65535;

// PNG integers are big-endian: 0x01020304 goes out as 01 02 03 04.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// `type` is a four-letter literal whose terminating zero is not written. `data` may be null when
// `size` is 0, and must not point into `out`, which can reallocate here.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
  PutU32(out, static_cast<uint32_t>(size));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  // The CRC covers the type and the data.
  const uLong crc = crc32_z(0, out.data() + typeAt, 4 + size);
  PutU32(out, static_cast<uint32_t>(crc));
}

// Owns the deflate state so that it is released on every exit.
class Deflater {
 public:
  explicit Deflater(int level) {
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
    if (deflateInit(&stream_, level) != Z_OK) throw ImageError("Cannot initialise PNG compression");
  }
  ~Deflater() { deflateEnd(&stream_); }
  // A copy would end the same deflate state twice.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

}  // namespace

std::vector<uint8_t> EncodePng(const Bitmap& bitmap, int compressionLevel, bool alpha) {
  if (bitmap.empty()) {
    throw ImageError("This operation is not valid because the current image contains no valid header.");
  }
  if (compressionLevel < 0 || compressionLevel > 9) throw ImageError("Invalid PNG compression level");

  const PixelLayout layout = bitmap.layout();
  const bool paletted = IsPaletteLayout(layout);
  // The flag matters for Bits32 alone; other layouts ignore it.
  const bool rgba = alpha && layout == PixelLayout::Bits32;
  const int bits = paletted ? BitsPerPixel(layout) : 8;
  const size_t width = static_cast<size_t>(bitmap.width());
  const size_t pixelBytes = paletted ? 1 : (rgba ? 4 : 3);
  // Packed rows round up to whole bytes: 10 pixels at 1 bit give (10 + 7) / 8 = 2.
  const size_t rowBytes = paletted ? (width * static_cast<size_t>(bits) + 7) / 8 : width * pixelBytes;

  std::vector<uint8_t> out;
  // Only a starting capacity, capped at 64 MiB; the vector grows past it when needed.
  out.reserve(1024 + std::min<size_t>(bitmap.byteSize() / 2, size_t{64} << 20));
  static constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.insert(out.end(), kSignature, kSignature + 8);

  uint8_t ihdr[13];
  const uint32_t w = static_cast<uint32_t>(bitmap.width()), h = static_cast<uint32_t>(bitmap.height());
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  ihdr[8] = static_cast<uint8_t>(bits);
  ihdr[9] = paletted ? 3 : (rgba ? 6 : 2);
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  PutChunk(out, "IHDR", ihdr, sizeof ihdr);

  // The palette always has every entry the bit depth can address; entries the
  // bitmap does not have are black.
  std::vector<Rgb> plte;
  if (paletted) {
    plte.assign(static_cast<size_t>(MaxPaletteSize(layout)), Rgb{});
    const auto& pal = bitmap.palette();
    std::copy_n(pal.begin(), std::min(pal.size(), plte.size()), plte.begin());
    std::vector<uint8_t> data;
    data.reserve(plte.size() * 3);
    for (const Rgb& c : plte) data.insert(data.end(), {c.r, c.g, c.b});
    PutChunk(out, "PLTE", data.data(), data.size());
  }

  if (bitmap.transparent() && !rgba) {
    const Rgb t = bitmap.transparentColour();
    if (paletted) {
      // Every entry of the picture's palette in that colour is transparent,
      // so that all its pixels are, whichever entry they use.  A colour that
      // matches no entry marks nothing transparent: no chunk is written.
      std::vector<uint8_t> alpha;
      const auto& pal = bitmap.palette();
      for (size_t i = 0; i < std::min(pal.size(), plte.size()); ++i) {
        if (pal[i] != t) continue;
        // The list stops at the last match, as PNG takes entries beyond it as opaque. Matches at 1
        // and 3 give 255, 0, 255, 0.
        alpha.resize(i + 1, 255);
        alpha[i] = 0;
      }
      if (!alpha.empty()) PutChunk(out, "tRNS", alpha.data(), alpha.size());
    } else {
      // tRNS holds 16-bit samples even at depth 8, hence the zero high bytes.
      const uint8_t data[6] = {0, t.r, 0, t.g, 0, t.b};
      PutChunk(out, "tRNS", data, sizeof data);
    }
  }

  Deflater deflater(compressionLevel);
  z_stream& zs = deflater.stream();
  std::array<uint8_t, kIdatSize> idat;
  zs.next_out = idat.data();
  zs.avail_out = static_cast<uInt>(idat.size());
  // Runs deflate until it has taken the pending input, or with Z_FINISH until the stream ends. A
  // partly filled buffer is kept for the next call, so rows and chunks need not line up.
  auto drain = [&](int flush) {
    for (;;) {
      const int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && zs.avail_out != 0)) throw ImageError("PNG compression failed");
      if (zs.avail_out == 0) {
        PutChunk(out, "IDAT", idat.data(), idat.size());
        zs.next_out = idat.data();
        zs.avail_out = static_cast<uInt>(idat.size());
        // The stream can end just as the buffer fills; another deflate call would then be an
        // error.
        if (rc == Z_STREAM_END) return;
        continue;
      }
      // Output space is left, so deflate has taken all input (or finished).
      if (flush != Z_FINISH || rc == Z_STREAM_END) return;
    }
  };

  std::vector<uint8_t> plain(rowBytes);
  std::vector<uint8_t> filtered(rowBytes + 1);
  filtered[0] = 1;  // Sub on every row
  for (int y = 0; y < bitmap.height(); ++y) {
    const uint8_t* src = bitmap.row(y);
    const uint8_t* samples = src;
    if (rgba) {
      RowToRgba32(bitmap, y, plain.data());
      // Must follow the conversion, which fills in the alpha. Only alpha changes; pixels of other
      // colours keep theirs.
      if (bitmap.transparent()) {
        const Rgb t = bitmap.transparentColour();
        for (size_t x = 0; x < rowBytes; x += 4) {
          if (plain[x] == t.r && plain[x + 1] == t.g && plain[x + 2] == t.b) plain[x + 3] = 0;
        }
      }
      samples = plain.data();
    } else if (!paletted) {
      RowToRgb24(bitmap, y, plain.data());
      samples = plain.data();
    }
    uint8_t* f = filtered.data() + 1;
    std::memcpy(f, samples, std::min(pixelBytes, rowBytes));
    // Differences wrap modulo 256: RGB 10, 20, 30 then 12, 19, 30 stores 2, 255, 0 for the second
    // pixel. They are taken from the unfiltered samples, so the result needs its own buffer.
    for (size_t i = pixelBytes; i < rowBytes; ++i) f[i] = static_cast<uint8_t>(samples[i] - samples[i - pixelBytes]);
    zs.next_in = filtered.data();
    zs.avail_in = static_cast<uInt>(filtered.size());
    drain(Z_NO_FLUSH);
  }
  // No input is left, but deflate still holds data that only Z_FINISH forces out.
  zs.next_in = nullptr;
  zs.avail_in = 0;
  drain(Z_FINISH);
  const size_t rest = idat.size() - zs.avail_out;
  // Zero when the stream ended exactly on a full buffer, which drain has already written.
  if (rest) PutChunk(out, "IDAT", idat.data(), rest);

  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace dravonel
