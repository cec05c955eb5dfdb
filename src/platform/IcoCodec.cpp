#include "platform/IcoCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ByteCursor.h"
#include "platform/ImageError.h"

namespace dravonel {

namespace {

const char kInvalid[] = "Icon image is not valid";

[[noreturn]] void Fail(ImageErrorKind kind) { throw ImageError(kind, kInvalid); }

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct Entry {
  int width, height, colors;
  size_t at;  // offset of the 16-byte directory entry
};

Entry ReadEntry(std::span<const uint8_t> d, size_t at) {
  Entry e;
  e.width = d[at] ? d[at] : 256;
  e.height = d[at + 1] ? d[at + 1] : 256;
  e.colors = d[at + 2] ? d[at + 2] : 256;  // 0: 256 or more
  e.at = at;
  return e;
}

size_t ChooseEntry(std::span<const uint8_t> d, int count) {
  Entry best = ReadEntry(d, 6);
  for (int k = 1; k < count; ++k) {
    const Entry e = ReadEntry(d, 6 + 16 * size_t(k));
    const auto dist = [](int v) { return std::abs(v - kStandardIconSize); };
    if (e.colors >= best.colors && dist(e.width) <= dist(best.width) && dist(e.height) <= dist(best.height)) best = e;
  }
  return best.at;
}

inline uint8_t OverWhite(uint8_t c, uint8_t alpha) {
  return static_cast<uint8_t>((c * alpha + 255 * (255 - alpha) + 127) / 255);
}

Bitmap DrawPng(std::span<const uint8_t> img, const EmbeddedPngDecoder& png) {
  if (!png) Fail(ImageErrorKind::Unsupported);
  Bitmap src;
  try {
    src = png(img);
  } catch (const ImageError& e) {
    Fail(e.kind());  // the icon's text, the embedded image's reason
  } catch (const std::exception&) {
    Fail(ImageErrorKind::Corrupt);
  }
  if (src.empty()) Fail(ImageErrorKind::Corrupt);
  Bitmap out(src.width(), src.height(), PixelLayout::Bits32);
  out.fill(Rgb{255, 255, 255});
  const bool alpha = src.layout() == PixelLayout::Bits32;
  for (int y = 0; y < src.height(); ++y) {
    uint8_t* dst = out.row(y);
    const uint8_t* s = src.row(y);
    for (int x = 0; x < src.width(); ++x) {
      if (alpha) {
        const uint8_t a = s[4 * x + 3];
        for (int c = 0; c < 3; ++c) dst[4 * x + c] = OverWhite(s[4 * x + c], a);
      } else {
        const Rgb c = src.pixel(x, y);
        if (src.transparent() && c == src.transparentColour()) continue;
        dst[4 * x] = c.b;
        dst[4 * x + 1] = c.g;
        dst[4 * x + 2] = c.r;
      }
    }
  }
  return out;
}

// A bitmap-stored image: information header, colour table, colour rows, mask rows.
Bitmap DrawDib(std::span<const uint8_t> img, const DecodeLimits& limits) {
  ByteCursor in(img, ByteOrder::Little, kInvalid);
  const uint32_t hdrSize = in.u32();
  const int64_t width = in.i32();
  const int64_t doubled = in.i32();
  in.skip(2);  // planes
  const unsigned bpp = in.u16();
  const uint32_t compression = in.u32();
  in.skip(12);  // image size, resolution
  const uint32_t clrUsed = in.u32();
  in.skip(4);  // important colours
  if (hdrSize < 40) Fail(ImageErrorKind::Corrupt);
  in.seek(hdrSize);
  const int64_t height = doubled / 2;
  if (width <= 0 || height <= 0) Fail(ImageErrorKind::Corrupt);
  if (compression != 0) Fail(ImageErrorKind::Unsupported);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Fail(ImageErrorKind::Corrupt);
  limits.CheckPicture(width, height, PixelLayout::Bits32, kInvalid);

  std::vector<Rgb> palette;
  if (bpp <= 8) {
    if (clrUsed > 256) Fail(ImageErrorKind::Corrupt);
    const uint32_t count = clrUsed ? std::min(clrUsed, 1u << bpp) : 1u << bpp;
    const std::span<const uint8_t> table = in.bytes(4 * uint64_t{count});
    palette.resize(count);
    for (uint32_t k = 0; k < count; ++k) palette[k] = Rgb{table[4 * k + 2], table[4 * k + 1], table[4 * k]};
  }
  const uint64_t colorStride = PaddedRowBytes(static_cast<uint64_t>(width), bpp, 4);
  const uint64_t maskStride = PaddedRowBytes(static_cast<uint64_t>(width), 1, 4);
  const uint64_t colorBytes = SaturatingMul(colorStride, static_cast<uint64_t>(height));
  const uint64_t maskBytes = SaturatingMul(maskStride, static_cast<uint64_t>(height));
  const uint8_t* color = in.bytes(colorBytes).data();
  const bool maskPresent = in.has(maskBytes);
  const uint8_t* mask = maskPresent ? in.bytes(maskBytes).data() : nullptr;

  bool alpha = false;
  if (bpp == 32)
    for (uint64_t k = 3; k < colorBytes && !alpha; k += 4) alpha = color[k] != 0;
  // A 32-bit image with alpha does not need its mask; any other image does.
  if (!maskPresent && !alpha) Fail(ImageErrorKind::Truncated);

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  Bitmap out(w, h, PixelLayout::Bits32);
  out.fill(Rgb{255, 255, 255});
  for (int r = 0; r < h; ++r) {
    const uint8_t* src = color + static_cast<size_t>(r) * colorStride;
    const uint8_t* m = alpha ? nullptr : mask + static_cast<size_t>(r) * maskStride;
    uint8_t* dst = out.row(h - 1 - r);
    for (int x = 0; x < w; ++x) {
      if (m && ((m[x >> 3] >> (7 - (x & 7))) & 1)) continue;  // transparent: the white shows
      Rgb c;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const unsigned index = bpp == 8   ? src[x]
                                 : bpp == 4 ? ((x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4))
                                            : ((src[x >> 3] >> (7 - (x & 7))) & 1);
          if (index < palette.size()) c = palette[index];
          break;
        }
        case 16: {
          const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
          const auto expand = [](unsigned f) { return static_cast<uint8_t>((f << 3) | (f >> 2)); };
          c = Rgb{expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31)};
          break;
        }
        case 24: c = Rgb{src[3 * x + 2], src[3 * x + 1], src[3 * x]}; break;
        default:
          c = Rgb{src[4 * x + 2], src[4 * x + 1], src[4 * x]};
          if (alpha) {
            const uint8_t a = src[4 * x + 3];
            c = Rgb{OverWhite(c.r, a), OverWhite(c.g, a), OverWhite(c.b, a)};
          }
          break;
      }
      dst[4 * x] = c.b;
      dst[4 * x + 1] = c.g;
      dst[4 * x + 2] = c.r;
    }
  }
  return out;
}

Bitmap Decode(std::span<const uint8_t> d, const EmbeddedPngDecoder& png, const DecodeLimits& limits) {
  ByteCursor in(d, ByteOrder::Little, kInvalid);
  if (in.u16() != 0) Fail(ImageErrorKind::Corrupt);
  const unsigned type = in.u16();
  if (type == 2) Fail(ImageErrorKind::Unsupported);  // a cursor
  if (type != 0 && type != 1) Fail(ImageErrorKind::Corrupt);
  const unsigned count = in.u16();
  if (count == 0) Fail(ImageErrorKind::Corrupt);
  in.require(16 * uint64_t{count});
  const size_t entry = ChooseEntry(d, static_cast<int>(count));
  const uint32_t bytes = in.u32At(entry + 8), offset = in.u32At(entry + 12);
  if (bytes == 0) Fail(ImageErrorKind::Corrupt);
  const std::span<const uint8_t> img = in.bytesAt(offset, bytes);
  if (img.size() >= 8 && std::memcmp(img.data(), kPngSignature, 8) == 0) return DrawPng(img, png);
  return DrawDib(img, limits);
}

}  // namespace

Bitmap ReadIcoPicture(std::span<const uint8_t> data, const EmbeddedPngDecoder& png, const DecodeLimits& limits) {
  try {
    return Decode(data, png, limits);
  } catch (const BitmapTooLarge&) {
    Fail(ImageErrorKind::TooLarge);
  } catch (const std::bad_alloc&) {
    Fail(ImageErrorKind::TooLarge);
  }
}

namespace {

// The end of the directory entry (the image's size and offset) and the
// image's information header, its height doubled for the mask.
void AppendImageHeader(std::vector<uint8_t>& out, uint64_t imageBytes, int w, int h, int bits, uint64_t pixelBytes) {
  AppendLe32(out, static_cast<uint32_t>(imageBytes));
  AppendLe32(out, 22);
  AppendLe32(out, 40);
  AppendLe32(out, static_cast<uint32_t>(w));
  AppendLe32(out, static_cast<uint32_t>(2 * h));
  AppendLe16(out, 1);
  AppendLe16(out, static_cast<uint16_t>(bits));
  AppendLe32(out, 0);
  AppendLe32(out, static_cast<uint32_t>(pixelBytes));
  for (int i = 0; i < 4; ++i) AppendLe32(out, 0);
}

// The directory of one 32-bit image, up to its size and offset: the sides in a
// byte each (0 for 256 and more; the image holds the true size), no colour
// table, one plane, 32 bits per pixel.
void AppendDirectory32(std::vector<uint8_t>& out, int w, int h) {
  AppendLe16(out, 0);
  AppendLe16(out, 1);
  AppendLe16(out, 1);
  out.push_back(static_cast<uint8_t>(w >= 256 ? 0 : w));
  out.push_back(static_cast<uint8_t>(h >= 256 ? 0 : h));
  out.push_back(0);  // no colour table
  out.push_back(0);
  AppendLe16(out, 1);   // planes
  AppendLe16(out, 32);  // bits per pixel
}

// The standard form of an icon with an alpha channel: one 32-bit image.
std::vector<uint8_t> EncodeIcoWithAlpha(const Bitmap& bitmap) {
  const int w = bitmap.width(), h = bitmap.height();
  const uint64_t colorStride = uint64_t(w) * 4;
  const uint64_t maskStride = ((uint64_t(w) + 31) / 32) * 4;
  const uint64_t imageBytes = 40 + (colorStride + maskStride) * uint64_t(h);
  if (22 + imageBytes > 0xFFFFFFFFu || h > 0x3FFFFFFF) throw ImageError("Bitmap too large for an icon");

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(22 + imageBytes));
  AppendDirectory32(out, w, h);
  AppendImageHeader(out, imageBytes, w, h, 32, (colorStride + maskStride) * uint64_t(h));
  const size_t colorAt = out.size();
  const size_t maskAt = colorAt + size_t(colorStride) * size_t(h);
  out.resize(maskAt + size_t(maskStride) * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.row(y);
    std::memcpy(out.data() + colorAt + size_t(h - 1 - y) * size_t(colorStride), src, size_t(colorStride));
    uint8_t* mask = out.data() + maskAt + size_t(h - 1 - y) * size_t(maskStride);
    for (int x = 0; x < w; ++x) {
      if (src[4 * x + 3] == 0) mask[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  return out;
}

// Nearest of the 16 standard colours, remembered for the last colour seen:
// photographs and flat artwork both repeat colours along a row.
class StandardColourIndex {
 public:
  uint8_t operator()(uint32_t rgb) {
    if (rgb != lastKey_) {
      lastKey_ = rgb;
      lastIndex_ = static_cast<uint8_t>(
          NearestPaletteIndex(StandardPalette16(), Rgb{static_cast<uint8_t>(rgb >> 16),
                                                       static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)}));
    }
    return lastIndex_;
  }

 private:
  uint32_t lastKey_ = 0xFFFFFFFFu;
  uint8_t lastIndex_ = 0;
};

constexpr int kLargestBitmapImage = 256;

// An image larger than a bitmap-stored one may be: the picture the bitmap form
// would hold, handed to `png` as 32 bits with alpha.
std::vector<uint8_t> EncodeIcoWithPng(const Bitmap& bitmap, bool alpha, const EmbeddedPngEncoder& png) {
  const int w = bitmap.width(), h = bitmap.height();
  Bitmap rgba(w, h, PixelLayout::Bits32, Bitmap::Fill::Uninitialized);
  if (alpha) {
    for (int y = 0; y < h; ++y) std::memcpy(rgba.row(y), bitmap.row(y), size_t(w) * 4);
  } else {
    // The 16 colours, and the mask: pure white is transparent.
    const auto& standard = StandardPalette16();
    StandardColourIndex nearest;
    std::vector<uint8_t> bgr(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
      RowToBgr24(bitmap, y, bgr.data());
      uint8_t* out = rgba.row(y);
      for (int x = 0; x < w; ++x, out += 4) {
        const uint32_t key = (uint32_t{bgr[3 * x + 2]} << 16) | (uint32_t{bgr[3 * x + 1]} << 8) | bgr[3 * x];
        const Rgb c = standard[nearest(key)];
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        out[3] = key == 0xFFFFFF ? 0 : 255;
      }
    }
  }
  const std::vector<uint8_t> stream = png(rgba);
  if (22 + uint64_t{stream.size()} > 0xFFFFFFFFu) throw ImageError("Bitmap too large for an icon");

  std::vector<uint8_t> out;
  out.reserve(22 + stream.size());
  AppendDirectory32(out, w, h);
  AppendLe32(out, static_cast<uint32_t>(stream.size()));
  AppendLe32(out, 22);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeIco(const Bitmap& bitmap, bool alpha, const EmbeddedPngEncoder& png) {
  if (bitmap.empty()) throw ImageError(kInvalid);
  alpha = alpha && bitmap.layout() == PixelLayout::Bits32;
  if (png && (bitmap.width() > kLargestBitmapImage || bitmap.height() > kLargestBitmapImage))
    return EncodeIcoWithPng(bitmap, alpha, png);
  if (alpha) return EncodeIcoWithAlpha(bitmap);
  const int w = bitmap.width(), h = bitmap.height();
  const uint64_t colorStride = ((uint64_t(w) * 4 + 31) / 32) * 4;
  const uint64_t maskStride = ((uint64_t(w) + 31) / 32) * 4;
  const uint64_t imageBytes = 40 + 16 * 4 + (colorStride + maskStride) * uint64_t(h);
  if (22 + imageBytes > 0xFFFFFFFFu || h > 0x3FFFFFFF) throw ImageError("Bitmap too large for an icon");

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(22 + imageBytes));
  // Directory of one image.  The word at offset 8 (colour count and reserved
  // byte) holds planes x bits per pixel; planes and bit count stay 0.
  AppendLe16(out, 0);
  AppendLe16(out, 1);
  AppendLe16(out, 1);
  // The directory has one byte per side; 0 stands for 256 and more, and the
  // true size is the one in the bitmap header below.
  out.push_back(static_cast<uint8_t>(w >= 256 ? 0 : w));
  out.push_back(static_cast<uint8_t>(h >= 256 ? 0 : h));
  AppendLe16(out, 4);
  AppendLe16(out, 0);
  AppendLe16(out, 0);
  AppendImageHeader(out, imageBytes, w, h, 4, (colorStride + maskStride) * uint64_t(h));
  const auto& standard = StandardPalette16();
  for (const Rgb& c : standard) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }

  std::vector<uint8_t> bgr(size_t(w) * 3);
  const size_t colorAt = out.size();
  const size_t maskAt = colorAt + size_t(colorStride) * size_t(h);
  out.resize(maskAt + size_t(maskStride) * size_t(h), 0);
  StandardColourIndex nearest;
  for (int y = 0; y < h; ++y) {
    RowToBgr24(bitmap, y, bgr.data());
    uint8_t* color = out.data() + colorAt + size_t(h - 1 - y) * size_t(colorStride);
    uint8_t* mask = out.data() + maskAt + size_t(h - 1 - y) * size_t(maskStride);
    for (int x = 0; x < w; ++x) {
      const uint32_t key = (uint32_t{bgr[3 * x + 2]} << 16) | (uint32_t{bgr[3 * x + 1]} << 8) | bgr[3 * x];
      const uint8_t index = nearest(key);
      color[x >> 1] |= static_cast<uint8_t>((x & 1) ? index : index << 4);
      if (key == 0xFFFFFF) mask[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  return out;
}

}  // namespace dravonel
