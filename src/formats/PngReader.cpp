#include "formats/PngReader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ByteCursor.h"
#include "platform/ImageError.h"

namespace dravonel {

namespace {

const char kBadFormat[] = "Cannot load image. Invalid or unexpected PNG image format.";
const char kBadCompressionScheme[] = "Cannot load image. The compression scheme is not supported for PNG files.";
const char kBadPalette[] = "Cannot load image. Palette in PNG file is invalid.";
const char kBadColourFormat[] = "Invalid color format in PNG file.";
const char kCriticalChunk[] = "Cannot load PNG image. Unexpected but critical chunk detected.";
const char kCrcError[] = "Cannot load image. CRC error found in PNG file.";
const char kCompressionError[] = "Cannot load image. Compression error found in PNG file.";
const char kExtraData[] = "Cannot load image. Extra compressed data found in PNG file.";
// Warnings: the picture is whole, the file is not.
const char kUnendedData[] = "Compressed data in PNG file end before their checksum.";
const char kNoEnd[] = "PNG file ends without its IEND chunk.";

using enum ImageErrorKind;
[[noreturn]] void Fail(ImageErrorKind kind, const char* text) { throw ImageError(kind, text); }

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Deflate cannot expand more than 1032 times (a 258-byte match in two bits).
constexpr uint64_t kMaxDeflateRatio = 1032;

constexpr uint32_t ChunkType(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}
constexpr uint32_t kIHDR = ChunkType("IHDR"), kPLTE = ChunkType("PLTE"), kIDAT = ChunkType("IDAT"),
                   kIEND = ChunkType("IEND"), kgAMA = ChunkType("gAMA"), ktRNS = ChunkType("tRNS");

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

enum ColorType { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgbAlpha = 6 };

int Channels(int colorType) {
  switch (colorType) {
    case kGrey: return 1;
    case kRgb: return 3;
    case kIndexed: return 1;
    case kGreyAlpha: return 2;
    case kRgbAlpha: return 4;
  }
  return 0;
}

bool DepthAccepted(int colorType, int depth) {
  switch (colorType) {
    case kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kIndexed: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kRgb:
    case kGreyAlpha:
    case kRgbAlpha: return depth == 8 || depth == 16;
  }
  return false;
}

struct Pass {
  int x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
constexpr Pass kWholeImage = {0, 0, 1, 1};

int PassSize(int size, int origin, int step) {
  return size > origin ? static_cast<int>((int64_t{size} - origin + step - 1) / step) : 0;
}

struct ZStream {
  z_stream zs{};
  ZStream() {
    if (inflateInit(&zs) != Z_OK) Fail(TooLarge, kCompressionError);  // out of memory
  }
  ~ZStream() { inflateEnd(&zs); }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
};

class PngDecoder {
 public:
  PngDecoder(std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning)
      : data_(data), limits_(limits), warning_(warning) {}
  Bitmap Decode();

  // Band by band: OpenBands reads up to the image data and says whether the
  // rows can be given as they are decoded; ReadBand decodes the next
  // band.height() rows into `band`; FinishBands reads the rest of the file.
  bool OpenBands();
  void ReadBand(Bitmap& band);
  void FinishBands();
  // The picture without rows (OpenBands).
  const Bitmap& blank() const { return bitmap_; }
  int height() const { return height_; }

 private:
  void Open();
  bool NextChunk();
  void CheckEnd();
  void ReadHeader(std::span<const uint8_t> body);
  void BeginImage(size_t idatOffset);
  void FeedImageData(const uint8_t* p, uint32_t length);
  void Inflate();
  void Resume();
  bool BandFull() const { return bands_ && !imageDone_ && (band_ == nullptr || passRow_ >= bandEnd_); }
  void StartPass();
  void FinishRow();
  void ConvertRow(const uint8_t* src, int count, uint8_t* dst) const;
  void ScatterRow(const uint8_t* src, int count, uint8_t* dst) const;
  void SetTransparency(std::vector<Rgb>& palette);
  void KeepKeyColourToKeyedPixels(const uint8_t* src, int count, uint8_t* dst) const;
  void KeepAlphaOfRow(const uint8_t* src, int count, int y);
  bool PaletteHasPartialAlpha() const;
  void ToAlphaPicture();
  uint8_t Reduce16(const uint8_t* p) const;
  uint8_t Correct8(uint8_t v) const { return gamma8_ ? (*gamma8_)[v] : v; }

  std::span<const uint8_t> data_;
  const DecodeLimits& limits_;
  std::string* warning_;

  // Header.
  int width_ = 0, height_ = 0, depth_ = 0, colorType_ = 0;
  bool interlaced_ = false;
  PixelLayout layout_ = PixelLayout::Bits24;
  int bitsPerPixel_ = 0;  // of the file's pixels
  int filterStep_ = 1;    // bytes between corresponding bytes of neighbouring pixels

  // Ancillary information, valid before the first IDAT.
  std::vector<Rgb> plte_;
  bool havePlte_ = false;
  double fileGamma_ = 0;
  std::optional<std::array<uint16_t, 3>> key_;
  std::vector<uint8_t> paletteAlpha_;  // tRNS of a palette picture
  // The alpha samples of a grey picture with alpha, one byte a pixel: the
  // picture is decoded as grey and becomes 32-bit with alpha at the end only
  // when some pixel is not opaque.
  std::vector<uint8_t> greyAlpha_;
  std::optional<std::array<uint8_t, 256>> gamma8_;
  std::vector<uint8_t> gamma16_;  // 65536 entries when 16-bit samples are gamma corrected
  // Set when pixels that are not keyed can come out in the key's colour (16-bit
  // samples reduced, or 8-bit samples gamma corrected): such pixels are moved
  // one level off it, so that the mark picks out exactly the keyed pixels.
  bool separateKey_ = false;
  Rgb keyColour_;

  // Chunks.
  std::optional<ByteCursor> in_;
  bool haveHeader_ = false;
  bool inImage_ = false;
  bool haveEnd_ = false;

  // Rows decoded band by band: bitmap_ holds no rows, they go to band_.
  bool bands_ = false;
  Bitmap* band_ = nullptr;
  int bandFirst_ = 0, bandEnd_ = 0;  // rows of the picture band_ takes
  // The first IDAT's body, read while opening, decoded with the first band.
  std::optional<std::span<const uint8_t>> held_;

  // Image data.
  Bitmap bitmap_;
  std::optional<ZStream> z_;
  bool streamEnded_ = false;
  bool imageDone_ = false;
  int pass_ = 0;
  int passWidth_ = 0, passHeight_ = 0, passRow_ = 0;
  size_t rowBytes_ = 0;  // filter byte included
  size_t filled_ = 0;
  std::vector<uint8_t> cur_, prev_, scatter_;
};

void PngDecoder::ReadHeader(std::span<const uint8_t> body) {
  if (body.size() != 13) Fail(Corrupt, kBadFormat);
  ByteCursor in(body, ByteOrder::Big, kBadFormat);
  const uint32_t w = in.u32(), h = in.u32();
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) Fail(Corrupt, kBadFormat);
  depth_ = in.u8();
  colorType_ = in.u8();
  const uint8_t compression = in.u8(), filter = in.u8(), interlace = in.u8();
  if (!DepthAccepted(colorType_, depth_)) Fail(Unsupported, kBadColourFormat);
  if (compression != 0) Fail(Unsupported, kBadCompressionScheme);
  if (filter != 0 || interlace > 1) Fail(Corrupt, kBadFormat);
  interlaced_ = interlace == 1;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);

  switch (colorType_) {
    case kRgb: layout_ = PixelLayout::Bits24; break;
    case kRgbAlpha: layout_ = PixelLayout::Bits32; break;
    case kGreyAlpha: layout_ = PixelLayout::Bits8; break;
    default:
      layout_ = depth_ == 1 ? PixelLayout::Bits1 : depth_ <= 4 ? PixelLayout::Bits4 : PixelLayout::Bits8;
  }
  limits_.CheckPicture(width_, height_, layout_, kBadFormat);
  bitsPerPixel_ = Channels(colorType_) * depth_;
  // Two file rows are held while decoding (a row of 16-bit RGBA is twice the
  // bitmap's row).
  limits_.CheckScratch(SaturatingMul(2, SaturatingAdd(BitsToBytes(w, static_cast<uint64_t>(bitsPerPixel_)), 1)), kBadFormat);
  filterStep_ = std::max(1, bitsPerPixel_ / 8);
}

uint8_t GammaCorrect(double normalised, double exponent) {
  return static_cast<uint8_t>(std::nearbyint(255.0 * std::pow(normalised, exponent)));
}

uint8_t PngDecoder::Reduce16(const uint8_t* p) const {
  if (!gamma16_.empty()) return gamma16_[(size_t{p[0]} << 8) | p[1]];
  return p[0];
}

void PngDecoder::BeginImage(size_t idatOffset) {
  // Every IDAT from here on, by length only: the compressed data must be able
  // to hold the picture before the picture is allocated.
  uint64_t compressed = 0;
  ByteCursor ahead(data_, ByteOrder::Big, kBadFormat);
  ahead.seek(idatOffset);
  while (ahead.has(12)) {
    const uint32_t length = ahead.u32();
    const uint32_t type = ahead.u32();
    if (type == kIEND || !ahead.has(uint64_t{length} + 4)) break;
    if (type == kIDAT) compressed += length;
    ahead.skip(uint64_t{length} + 4);
  }
  uint64_t raw = 0;
  for (const Pass& pass : interlaced_ ? std::span<const Pass>(kAdam7) : std::span<const Pass>(&kWholeImage, 1)) {
    const uint64_t pw = PassSize(width_, pass.x0, pass.dx), ph = PassSize(height_, pass.y0, pass.dy);
    if (pw != 0) raw += ph * (1 + (pw * bitsPerPixel_ + 7) / 8);
  }
  if (compressed * kMaxDeflateRatio + 1024 < raw) Fail(Truncated, kCompressionError);

  if (colorType_ == kIndexed && !havePlte_) Fail(Corrupt, kBadPalette);

  if (fileGamma_ > 0) {
    const double exponent = 1.0 / (fileGamma_ * 2.2);
    gamma8_.emplace();
    for (int i = 0; i < 256; ++i) (*gamma8_)[i] = GammaCorrect(i / 255.0, exponent);
    if (depth_ == 16) {
      gamma16_.resize(65536);
      for (int i = 0; i < 65536; ++i) gamma16_[i] = GammaCorrect(i / 65535.0, exponent);
    }
  }

  // Interlaced passes fill rows piecemeal, so those start from zero.
  // Band by band the rows go to the caller's bands: no rows here.
  bitmap_ = Bitmap(width_, bands_ ? 0 : height_, layout_,
                   interlaced_ ? Bitmap::Fill::Zero : Bitmap::Fill::Uninitialized);
  bitmap_.setHasAlpha(colorType_ == kRgbAlpha);
  std::vector<Rgb> palette;
  if (colorType_ == kIndexed) {
    palette = plte_;
    palette.resize(std::min(palette.size(), size_t{1} << depth_));
    for (Rgb& c : palette) c = Rgb{Correct8(c.r), Correct8(c.g), Correct8(c.b)};
  } else if (colorType_ == kGrey || colorType_ == kGreyAlpha) {
    const int levels = depth_ >= 8 ? 256 : 1 << depth_;
    palette.resize(static_cast<size_t>(levels));
    for (int i = 0; i < levels; ++i) {
      uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
      if (depth_ != 16) v = Correct8(v);  // 16-bit samples are corrected before reduction
      palette[static_cast<size_t>(i)] = Rgb{v, v, v};
    }
  }
  SetTransparency(palette);
  bitmap_.setPalette(std::move(palette));
  if (colorType_ == kGreyAlpha && !bands_) {
    limits_.CheckScratch(static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_), kBadFormat);
    greyAlpha_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 255);
  }

  const size_t maxRow = 1 + (static_cast<size_t>(width_) * static_cast<size_t>(bitsPerPixel_) + 7) / 8;
  cur_.assign(maxRow, 0);
  prev_.assign(maxRow, 0);
  if (interlaced_) scatter_.assign(bitmap_.stride(), 0);
  z_.emplace();
  pass_ = interlaced_ ? -1 : 0;
  if (interlaced_) {
    StartPass();
  } else {
    passWidth_ = width_;
    passHeight_ = height_;
    passRow_ = 0;
    rowBytes_ = maxRow;
    filled_ = 0;
  }
}

// Gives the picture its transparency mark from tRNS.  The mark is a colour, so
// that colour must belong to the transparent pixels alone: palette entries
// that would share it are moved one level off (pixels, where reduction or
// gamma can merge samples, in KeepKeyColourToKeyedPixels).
void PngDecoder::SetTransparency(std::vector<Rgb>& palette) {
  if (colorType_ == kIndexed) {
    // A palette with partly transparent entries becomes an alpha channel at
    // the end (ToAlphaPicture); a colour key is for all-or-nothing entries.
    if (PaletteHasPartialAlpha()) return;
    // Fully transparent entries become one colour.
    std::optional<size_t> first;
    for (size_t i = 0; i < std::min(paletteAlpha_.size(), palette.size()); ++i) {
      if (paletteAlpha_[i] != 0) continue;
      if (!first) first = i;
      palette[i] = palette[*first];
    }
    if (!first) return;
    const Rgb key = palette[*first];
    for (size_t i = 0; i < palette.size(); ++i) {
      const bool transparent = i < paletteAlpha_.size() && paletteAlpha_[i] == 0;
      if (!transparent && palette[i] == key) palette[i] = Nudged(key, i > *first);
    }
    bitmap_.setTransparent(true, key);
    return;
  }
  if (!key_ || (colorType_ != kGrey && colorType_ != kRgb)) return;
  // Keys beyond the sample range match no pixel.
  for (int i = 0; i < 3; ++i) {
    if ((*key_)[static_cast<size_t>(i)] >= (1u << depth_)) return;
  }
  if (colorType_ == kGrey && depth_ <= 8) {
    // Index and sample are the same; the key's entry gets a colour of its own.
    MarkPaletteKey(bitmap_, palette, (*key_)[0]);
    return;
  }
  // The mark carries the colour the keyed pixels have in the picture.
  std::array<uint8_t, 3> c{};
  for (int i = 0; i < 3; ++i) {
    const uint16_t k = (*key_)[static_cast<size_t>(i)];
    if (depth_ == 16) {
      const uint8_t bytes[2] = {static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)};
      c[static_cast<size_t>(i)] = Reduce16(bytes);
    } else {
      c[static_cast<size_t>(i)] = Correct8(static_cast<uint8_t>(k));
    }
  }
  keyColour_ = Rgb{c[0], c[1], c[2]};
  separateKey_ = depth_ == 16 || gamma8_.has_value();
  bitmap_.setTransparent(true, keyColour_);
}

// After ConvertRow: a pixel whose samples differ from the key but whose colour
// came out as the key's is moved one level off, towards its own samples.
void PngDecoder::KeepKeyColourToKeyedPixels(const uint8_t* src, int count, uint8_t* dst) const {
  const size_t n = static_cast<size_t>(count);
  const size_t bytes = depth_ / 8;
  const auto sample = [&](size_t i, size_t channel) -> uint16_t {
    const uint8_t* p = src + (i * (colorType_ == kRgb ? 3 : 1) + channel) * bytes;
    return bytes == 2 ? static_cast<uint16_t>((p[0] << 8) | p[1]) : uint16_t{*p};
  };
  if (colorType_ == kGrey) {  // 16-bit grey: dst holds indices into the grey ramp
    const uint16_t key = (*key_)[0];
    for (size_t i = 0; i < n; ++i) {
      const uint16_t v = sample(i, 0);
      if (v != key && dst[i] == keyColour_.r) dst[i] = NudgedLevel(dst[i], v > key);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i, dst += 3) {
    if (dst[0] != keyColour_.b || dst[1] != keyColour_.g || dst[2] != keyColour_.r) continue;
    for (size_t ch = 0; ch < 3; ++ch) {
      const uint16_t v = sample(i, ch), key = (*key_)[ch];
      if (v == key) continue;
      const Rgb moved = Nudged(keyColour_, v > key);
      dst[0] = moved.b;
      dst[1] = moved.g;
      dst[2] = moved.r;
      break;
    }
  }
}

// Moves to the next non-empty interlace pass, or marks the image done.
void PngDecoder::StartPass() {
  for (++pass_; pass_ < 7; ++pass_) {
    const Pass& p = kAdam7[static_cast<size_t>(pass_)];
    passWidth_ = PassSize(width_, p.x0, p.dx);
    passHeight_ = PassSize(height_, p.y0, p.dy);
    if (passWidth_ > 0 && passHeight_ > 0) break;
  }
  if (pass_ >= 7) {
    imageDone_ = true;
    return;
  }
  passRow_ = 0;
  rowBytes_ = 1 + (static_cast<size_t>(passWidth_) * static_cast<size_t>(bitsPerPixel_) + 7) / 8;
  std::fill(prev_.begin(), prev_.begin() + static_cast<std::ptrdiff_t>(rowBytes_), uint8_t{0});
  filled_ = 0;
}

inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

void Unfilter(int filter, uint8_t* x, const uint8_t* prior, size_t n, size_t step) {
  switch (filter) {
    case 0: break;
    case 1:
      for (size_t i = step; i < n; ++i) x[i] = static_cast<uint8_t>(x[i] + x[i - step]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) x[i] = static_cast<uint8_t>(x[i] + prior[i]);
      break;
    case 3:
      for (size_t i = 0; i < std::min(step, n); ++i) x[i] = static_cast<uint8_t>(x[i] + (prior[i] >> 1));
      for (size_t i = step; i < n; ++i) x[i] = static_cast<uint8_t>(x[i] + ((x[i - step] + prior[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < std::min(step, n); ++i) x[i] = static_cast<uint8_t>(x[i] + prior[i]);
      for (size_t i = step; i < n; ++i) x[i] = static_cast<uint8_t>(x[i] + Paeth(x[i - step], prior[i], prior[i - step]));
      break;
    default: Fail(Corrupt, kCompressionError);  // no such filter: the data is damaged
  }
}

// Converts `count` unfiltered file pixels to the bitmap's layout at dst.
void PngDecoder::ConvertRow(const uint8_t* src, int count, uint8_t* dst) const {
  const size_t n = static_cast<size_t>(count);
  const uint8_t* const rowSrc = src;
  uint8_t* const rowDst = dst;
  switch (colorType_) {
    case kGrey:
    case kIndexed:
      if (depth_ == 1 || depth_ == 4 || depth_ == 8) {
        std::memcpy(dst, src, (n * static_cast<size_t>(depth_) + 7) / 8);
      } else if (depth_ == 2) {
        for (size_t i = 0; i < n; i += 2) {
          const uint8_t b = src[i / 4];
          const int shift = (i % 4 == 0) ? 6 : 2;
          const uint8_t hi = (b >> shift) & 3, lo = (b >> (shift - 2)) & 3;
          dst[i / 2] = static_cast<uint8_t>((hi << 4) | (i + 1 < n ? lo : 0));
        }
      } else {  // 16-bit grey
        for (size_t i = 0; i < n; ++i) dst[i] = Reduce16(src + 2 * i);
      }
      break;
    case kGreyAlpha:
      if (depth_ == 8) {
        for (size_t i = 0; i < n; ++i) dst[i] = src[2 * i];
      } else {
        for (size_t i = 0; i < n; ++i) dst[i] = Reduce16(src + 4 * i);
      }
      break;
    case kRgb:
      if (depth_ == 8) {
        if (gamma8_) {
          const auto& g = *gamma8_;
          for (size_t i = 0; i < n; ++i, src += 3, dst += 3) {
            dst[0] = g[src[2]];
            dst[1] = g[src[1]];
            dst[2] = g[src[0]];
          }
        } else {
          for (size_t i = 0; i < n; ++i, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
          }
        }
      } else {
        for (size_t i = 0; i < n; ++i, src += 6, dst += 3) {
          dst[0] = Reduce16(src + 4);
          dst[1] = Reduce16(src + 2);
          dst[2] = Reduce16(src);
        }
      }
      break;
    case kRgbAlpha:
      if (depth_ == 8) {
        for (size_t i = 0; i < n; ++i, src += 4, dst += 4) {
          dst[0] = Correct8(src[2]);
          dst[1] = Correct8(src[1]);
          dst[2] = Correct8(src[0]);
          dst[3] = src[3];
        }
      } else {
        for (size_t i = 0; i < n; ++i, src += 8, dst += 4) {
          dst[0] = Reduce16(src + 4);
          dst[1] = Reduce16(src + 2);
          dst[2] = Reduce16(src);
          dst[3] = src[6];  // alpha is not a colour: no gamma
        }
      }
      break;
  }
  if (separateKey_) KeepKeyColourToKeyedPixels(rowSrc, count, rowDst);
}

// Places the pixels of a converted pass row at their positions in dst.
void PngDecoder::ScatterRow(const uint8_t* src, int count, uint8_t* dst) const {
  const Pass& p = kAdam7[static_cast<size_t>(pass_)];
  size_t x = static_cast<size_t>(p.x0);
  const size_t dx = static_cast<size_t>(p.dx);
  switch (layout_) {
    case PixelLayout::Bits1:
      for (int i = 0; i < count; ++i, x += dx) {
        const int bit = (src[i >> 3] >> (7 - (i & 7))) & 1;
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
        dst[x >> 3] = static_cast<uint8_t>(bit ? dst[x >> 3] | mask : dst[x >> 3] & ~mask);
      }
      break;
    case PixelLayout::Bits4:
      for (int i = 0; i < count; ++i, x += dx) {
        const uint8_t v = (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4);
        uint8_t& d = dst[x >> 1];
        d = (x & 1) ? static_cast<uint8_t>((d & 0xF0) | v) : static_cast<uint8_t>((d & 0x0F) | (v << 4));
      }
      break;
    default: {
      const size_t bytes = static_cast<size_t>(BitsPerPixel(layout_) / 8);
      for (int i = 0; i < count; ++i, x += dx) std::memcpy(dst + x * bytes, src + static_cast<size_t>(i) * bytes, bytes);
    }
  }
}

void PngDecoder::FinishRow() {
  Unfilter(cur_[0], cur_.data() + 1, prev_.data() + 1, rowBytes_ - 1, static_cast<size_t>(filterStep_));
  if (interlaced_) {
    const Pass& p = kAdam7[static_cast<size_t>(pass_)];
    ConvertRow(cur_.data() + 1, passWidth_, scatter_.data());
    ScatterRow(scatter_.data(), passWidth_, bitmap_.row(p.y0 + passRow_ * p.dy));
    if (!greyAlpha_.empty()) KeepAlphaOfRow(cur_.data() + 1, passWidth_, p.y0 + passRow_ * p.dy);
  } else {
    Bitmap& target = band_ ? *band_ : bitmap_;
    uint8_t* row = target.row(passRow_ - (band_ ? bandFirst_ : 0));
    std::memset(row + target.stride() - 4, 0, 4);  // keep the row's padding defined
    ConvertRow(cur_.data() + 1, width_, row);
    if (!greyAlpha_.empty()) KeepAlphaOfRow(cur_.data() + 1, width_, passRow_);
  }
  std::swap(cur_, prev_);
  filled_ = 0;
  if (++passRow_ == passHeight_) {
    if (interlaced_) {
      StartPass();
    } else {
      imageDone_ = true;
    }
  }
}

// The alpha samples of one unfiltered row of a grey picture with alpha, at
// their places in row y (a pass's columns when interlaced).
void PngDecoder::KeepAlphaOfRow(const uint8_t* src, int count, int y) {
  const size_t bytes = depth_ == 16 ? 4 : 2;
  const size_t first = interlaced_ ? static_cast<size_t>(kAdam7[static_cast<size_t>(pass_)].x0) : 0;
  const size_t step = interlaced_ ? static_cast<size_t>(kAdam7[static_cast<size_t>(pass_)].dx) : 1;
  uint8_t* out = greyAlpha_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) out[first + i * step] = src[i * bytes + bytes / 2];
}

bool PngDecoder::PaletteHasPartialAlpha() const {
  const size_t entries = std::min(paletteAlpha_.size(), plte_.size());
  for (size_t i = 0; i < entries; ++i) {
    if (paletteAlpha_[i] != 0 && paletteAlpha_[i] != 255) return true;
  }
  return false;
}

// A grey picture whose alpha hides something, or a palette picture with partly
// transparent entries, becomes 32-bit with its alpha in the fourth byte, as an
// RGBA file would; any other picture stays as decoded, byte for byte.
void PngDecoder::ToAlphaPicture() {
  const bool grey = !greyAlpha_.empty() &&
                    std::any_of(greyAlpha_.begin(), greyAlpha_.end(), [](uint8_t a) { return a != 255; });
  const bool palette = colorType_ == kIndexed && PaletteHasPartialAlpha();
  if (!grey && !palette) return;
  limits_.CheckPicture(width_, height_, PixelLayout::Bits32, kBadFormat);
  Bitmap out(width_, height_, PixelLayout::Bits32, Bitmap::Fill::Uninitialized);
  std::vector<uint8_t> bgr(static_cast<size_t>(width_) * 3);
  const size_t w = static_cast<size_t>(width_);
  const int bits = bitmap_.layout() == PixelLayout::Bits1 ? 1 : bitmap_.layout() == PixelLayout::Bits4 ? 4 : 8;
  bool hidden = false;  // only pixels that use partly transparent entries need the alpha
  for (int y = 0; y < height_; ++y) {
    RowToBgr24(bitmap_, y, bgr.data());
    const uint8_t* indices = bitmap_.row(y);
    uint8_t* o = out.row(y);
    for (size_t x = 0; x < w; ++x) {
      o[4 * x] = bgr[3 * x];
      o[4 * x + 1] = bgr[3 * x + 1];
      o[4 * x + 2] = bgr[3 * x + 2];
      if (grey) {
        o[4 * x + 3] = greyAlpha_[static_cast<size_t>(y) * w + x];
      } else {
        const size_t bit = x * static_cast<size_t>(bits);
        const size_t index = (indices[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        o[4 * x + 3] = index < paletteAlpha_.size() ? paletteAlpha_[index] : 255;
      }
      hidden |= o[4 * x + 3] != 255;
    }
  }
  if (!hidden) return;
  out.setHasAlpha(true);
  bitmap_ = std::move(out);
}

void PngDecoder::FeedImageData(const uint8_t* p, uint32_t length) {
  if (length == 0) return;
  if (streamEnded_) Fail(Corrupt, kExtraData);
  z_stream& zs = z_->zs;
  zs.next_in = const_cast<Bytef*>(p);
  zs.avail_in = length;
  Inflate();
}

// Decodes what is left of the IDAT chunk being read; band by band it stops
// when the band is full, keeping the rest for the next band.
void PngDecoder::Inflate() {
  z_stream& zs = z_->zs;
  while (zs.avail_in > 0 && !BandFull()) {
    const uInt inBefore = zs.avail_in;
    size_t produced;
    int rc;
    if (imageDone_) {
      // Only the end of the stream may follow the last row.
      uint8_t scratch[256];
      zs.next_out = scratch;
      zs.avail_out = sizeof scratch;
      rc = inflate(&zs, Z_NO_FLUSH);
      produced = sizeof scratch - zs.avail_out;
      if (produced > 0) Fail(Corrupt, kExtraData);
    } else {
      const size_t want = rowBytes_ - filled_;
      zs.next_out = cur_.data() + filled_;
      zs.avail_out = static_cast<uInt>(want);
      rc = inflate(&zs, Z_NO_FLUSH);
      produced = want - zs.avail_out;
      filled_ += produced;
      if (filled_ == rowBytes_) FinishRow();
    }
    if (rc == Z_STREAM_END) {
      streamEnded_ = true;
      if (!imageDone_) Fail(Truncated, kCompressionError);  // rows missing
      if (zs.avail_in > 0) Fail(Corrupt, kExtraData);
      break;
    }
    if (rc == Z_MEM_ERROR) Fail(TooLarge, kCompressionError);
    if (rc != Z_OK && rc != Z_BUF_ERROR) Fail(Corrupt, kCompressionError);
    if (zs.avail_in == inBefore && produced == 0) Fail(Corrupt, kCompressionError);  // no progress
  }
}

void PngDecoder::Open() {
  in_.emplace(data_, ByteOrder::Big, kBadFormat);
  if (std::memcmp(in_->bytes(8).data(), kSignature, 8) != 0) Fail(Corrupt, kBadFormat);
}

// Reads and handles the next chunk; false at IEND or the end of the data.
bool PngDecoder::NextChunk() {
  ByteCursor& in = *in_;
  if (in.atEnd()) return false;
  const size_t chunkStart = in.position();
  const uint32_t length = in.u32();
  if (length > 0x7FFFFFFFu) Fail(Corrupt, kBadFormat);
  const std::span<const uint8_t> typeBytes = in.bytes(4);
  for (uint8_t c : typeBytes) {
    if (!IsLetter(c)) Fail(Corrupt, kBadFormat);
  }
  const uint32_t type = LoadBe32(typeBytes, 0);
  const std::span<const uint8_t> body = in.bytes(length);
  const uint32_t storedCrc = in.u32();
  const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, nullptr, 0), typeBytes.data(), length + 4));
  if (crc != storedCrc) Fail(Corrupt, kCrcError);
  if (!haveHeader_ && type != kIHDR) Fail(Corrupt, kBadFormat);

  if (type == kIHDR) {
    if (haveHeader_) Fail(Corrupt, kBadFormat);
    ReadHeader(body);
    haveHeader_ = true;
  } else if (type == kIDAT) {
    if (!inImage_) {
      BeginImage(chunkStart);
      inImage_ = true;
      if (bands_) {
        held_ = body;
        return true;
      }
    }
    FeedImageData(body.data(), length);
  } else if (type == kIEND) {
    haveEnd_ = true;
    return false;
  } else if (type == kPLTE) {
    if (length % 3 != 0 || length == 0 || length > 3 * 256) Fail(Corrupt, kBadPalette);
    if (!inImage_) {
      plte_.resize(length / 3);
      for (size_t i = 0; i < plte_.size(); ++i) plte_[i] = Rgb{body[3 * i], body[3 * i + 1], body[3 * i + 2]};
      havePlte_ = true;
    }
  } else if (type == kgAMA) {
    if (!inImage_ && length == 4 && LoadBe32(body, 0) != 0) fileGamma_ = LoadBe32(body, 0) / 100000.0;
  } else if (type == ktRNS) {
    if (!inImage_) {
      if (colorType_ == kGrey && length >= 2) {
        const uint16_t k = LoadBe16(body, 0);
        key_ = std::array<uint16_t, 3>{k, k, k};
      } else if (colorType_ == kRgb && length >= 6) {
        key_ = std::array<uint16_t, 3>{LoadBe16(body, 0), LoadBe16(body, 2), LoadBe16(body, 4)};
      } else if (colorType_ == kIndexed) {
        paletteAlpha_.assign(body.begin(), body.begin() + std::min<uint32_t>(length, 256));
      }
    }
  } else if ((typeBytes[0] & 0x20) == 0) {
    Fail(Unsupported, kCriticalChunk);
  }
  return true;
}

void PngDecoder::CheckEnd() {
  // A file may end without IEND, but not without its picture.
  if (!inImage_ || !imageDone_) Fail(Truncated, kCompressionError);
  // Nothing of the picture is lost, but the file has lost its end.
  if (!streamEnded_) NoteDecodeWarning(warning_, kUnendedData);
  if (!haveEnd_) NoteDecodeWarning(warning_, kNoEnd);
}

Bitmap PngDecoder::Decode() {
  Open();
  while (NextChunk()) {
  }
  CheckEnd();
  ToAlphaPicture();
  return std::move(bitmap_);
}

bool PngDecoder::OpenBands() {
  bands_ = true;
  Open();
  while (!inImage_ && NextChunk()) {
  }
  if (!inImage_) Fail(Truncated, kCompressionError);
  // Interlaced rows are finished only by the last pass; grey with alpha and
  // a palette with partly transparent entries take their layout from every
  // pixel (ToAlphaPicture).
  return !interlaced_ && colorType_ != kGreyAlpha && !(colorType_ == kIndexed && PaletteHasPartialAlpha());
}

// Goes on where the last band stopped: the rest of the data chunk it stopped
// in, or what the inflater still holds.
void PngDecoder::Resume() {
  if (held_) {
    const std::span<const uint8_t> body = *held_;
    held_.reset();
    FeedImageData(body.data(), static_cast<uint32_t>(body.size()));
  } else {
    Inflate();
  }
}

void PngDecoder::ReadBand(Bitmap& band) {
  band_ = &band;
  bandFirst_ = passRow_;
  bandEnd_ = passRow_ + band.height();
  Resume();
  while (passRow_ < bandEnd_ && !imageDone_) {
    if (!NextChunk()) Fail(Truncated, kCompressionError);  // the file ends before its rows
  }
  band_ = nullptr;
}

void PngDecoder::FinishBands() {
  Resume();
  while (NextChunk()) {
  }
  CheckEnd();
}

class PngRows final : public RowSource {
 public:
  PngRows(std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning)
      : limits_(limits), decoder_(data, limits_, warning) {}
  bool Open() {
    if (!decoder_.OpenBands()) return false;
    blank_ = decoder_.blank();
    height_ = decoder_.height();
    return true;
  }

 private:
  void ReadRows(Bitmap& band) override { decoder_.ReadBand(band); }
  void FinishRows() override { decoder_.FinishBands(); }

  DecodeLimits limits_;
  PngDecoder decoder_;
};

}  // namespace

Bitmap ReadPng(std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning) {
  return PngDecoder(data, limits, warning).Decode();
}

std::unique_ptr<RowSource> OpenPngRows(std::span<const uint8_t> data, const DecodeLimits& limits,
                                       std::string* warning) {
  auto rows = std::make_unique<PngRows>(data, limits, warning);
  if (!rows->Open()) return nullptr;
  return rows;
}

}  // namespace dravonel
