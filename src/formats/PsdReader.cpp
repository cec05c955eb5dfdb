#include "formats/PsdReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/PackBits.h"
#include "platform/ByteCursor.h"
#include "platform/CheckedSize.h"
#include "platform/ImageError.h"

namespace dravonel {
namespace {

const char kPsdError[] = "Cannot load image. Invalid or unexpected PSD or PDD image format.";

[[noreturn]] void Fail(ImageErrorKind kind = ImageErrorKind::Corrupt) { throw ImageError(kind, kPsdError); }
[[noreturn]] void FailColour() { throw ImageError(ImageErrorKind::Unsupported, "Invalid color format in PSD or PDD file."); }

enum Mode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8, kLab = 9 };

double Gamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

// 32-bit documents hold linear light: colour samples get the sRGB curve,
// alpha (linear) only the scaling.
uint8_t FloatToByte(const uint8_t* p, bool colour) {
  const uint32_t bits = LoadBe32({p, 4}, 0);
  float f;
  std::memcpy(&f, &bits, 4);
  if (!(f > 0.0f)) return 0;  // also NaN
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround((colour ? Gamma(f) : f) * 255.0));
}

uint8_t ClampByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(std::lround(v));
}

double LabF(double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0); }
Rgb LabToRgb(uint8_t lByte, uint8_t aByte, uint8_t bByte) {
  const double l = lByte * 100.0 / 255.0;
  const double a = aByte - 128.0;
  const double b = bByte - 128.0;
  const double fy = (l + 16.0) / 116.0;
  const double x = 0.96422 * LabF(fy + a / 500.0);
  const double y = LabF(fy);
  const double z = 0.82521 * LabF(fy - b / 200.0);
  const double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
  const double g = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
  const double bl = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
  return {ClampByte(Gamma(std::clamp(r, 0.0, 1.0)) * 255.0), ClampByte(Gamma(std::clamp(g, 0.0, 1.0)) * 255.0),
          ClampByte(Gamma(std::clamp(bl, 0.0, 1.0)) * 255.0)};
}

bool IsBlockSignature(std::span<const uint8_t> s, size_t at) {
  return at + 4 <= s.size() && (std::memcmp(s.data() + at, "8BIM", 4) == 0 || std::memcmp(s.data() + at, "8B64", 4) == 0);
}

// Whether the merged image's first channel past its colour channels is its
// transparency, as the layer and mask information says: a negative layer
// count (in the layer info, or in the Layr/Lr16/Lr32 block that holds the
// layers of deeper documents), or a "saving merged transparency" block (Mtrn,
// Mt16, Mt32).  Otherwise extra channels are saved selections, masks or spot
// colours, which do not show in the merged picture.  A section that cannot be
// followed says nothing.
bool MergedImageHasTransparency(std::span<const uint8_t> section, bool large) {
  const size_t lengthBytes = large ? 8 : 4;
  const auto length = [&](size_t at, size_t bytes) -> std::optional<uint64_t> {
    if (at + bytes > section.size()) return std::nullopt;
    return bytes == 8 ? (uint64_t{LoadBe32(section, at)} << 32 | LoadBe32(section, at + 4)) : LoadBe32(section, at);
  };
  const auto negativeCount = [&](size_t at, uint64_t bytes) {
    return bytes >= 2 && at + 2 <= section.size() && static_cast<int16_t>(LoadBe16(section, at)) < 0;
  };
  const auto info = length(0, lengthBytes);
  if (!info) return false;
  if (negativeCount(lengthBytes, *info)) return true;
  if (*info > section.size() - lengthBytes) return false;
  size_t at = lengthBytes + static_cast<size_t>(*info);
  const auto globalMask = length(at, 4);
  if (!globalMask || *globalMask > section.size() - at - 4) return false;
  at += 4 + static_cast<size_t>(*globalMask);
  while (IsBlockSignature(section, at) && at + 12 <= section.size()) {
    const std::span<const uint8_t> key = section.subspan(at + 4, 4);
    const auto is = [&](const char* k) { return std::memcmp(key.data(), k, 4) == 0; };
    const bool layers = is("Layr") || is("Lr16") || is("Lr32");
    const bool mergedTransparency = is("Mtrn") || is("Mt16") || is("Mt32");
    if (mergedTransparency) return true;
    // In large documents these blocks (and a few others) have 8-byte lengths.
    const bool wide = large && (layers || is("LMsk") || is("Alph") || is("FMsk") || is("lnk2") || is("FEid") ||
                                is("FXid") || is("PxSD"));
    const auto bytes = length(at + 8, wide ? 8 : 4);
    if (!bytes) return false;
    const size_t data = at + 8 + (wide ? 8 : 4);
    if (*bytes > section.size() - data) return false;
    if (layers && negativeCount(data, *bytes)) return true;
    at = data + static_cast<size_t>(*bytes);
    // Blocks are padded to four bytes, by some writers within the length.
    if (!IsBlockSignature(section, at)) at += static_cast<size_t>((4 - *bytes % 4) % 4);
  }
  return false;
}

}  // namespace

Bitmap ReadPsd(std::span<const uint8_t> data, const DecodeLimits& limits) {
  ByteCursor c(data, ByteOrder::Big, kPsdError);
  if (data.size() < 4 || std::memcmp(data.data(), "8BPS", 4) != 0) Fail();
  c.skip(4);
  const uint32_t version = c.u16();
  if (version != 1 && version != 2) Fail(ImageErrorKind::Unsupported);
  const bool large = version == 2;
  c.skip(6);  // reserved
  const int channels = static_cast<int>(c.u16());
  const uint32_t height = c.u32();
  const uint32_t width = c.u32();
  const int depth = static_cast<int>(c.u16());
  const int mode = static_cast<int>(c.u16());
  if (channels < 1 || channels > 56) Fail();
  if (width > (large ? 300000u : 30000u) || height > (large ? 300000u : 30000u)) Fail();

  const uint32_t modeDataLength = c.u32();
  const uint8_t* const modeData = c.bytes(modeDataLength).data();
  c.skip(c.u32());  // image resources
  uint64_t layersLength = c.u32();
  if (large) layersLength = layersLength << 32 | c.u32();
  const bool mergedAlpha = MergedImageHasTransparency(c.bytes(layersLength), large);

  if (depth != 1 && depth != 8 && depth != 16 && depth != 32) FailColour();
  PixelLayout layout;
  int used;  // channels taken from the file
  switch (mode) {
    case kBitmap:
      if (depth != 1) FailColour();
      layout = PixelLayout::Bits1;
      used = 1;
      break;
    case kGrey:
    case kDuotone:
      layout = PixelLayout::Bits8;
      used = 1;
      break;
    case kIndexed:
      if (depth != 8 || modeDataLength < 768) FailColour();
      layout = PixelLayout::Bits8;
      used = 1;
      break;
    case kRgb:
    case kMultichannel:
      // Multichannel documents hold inks only, never transparency.
      if (channels >= 4 && mode == kRgb && mergedAlpha) {
        layout = PixelLayout::Bits32;
        used = 4;
      } else if (channels >= 3) {
        layout = PixelLayout::Bits24;
        used = 3;
      } else if (mode == kMultichannel) {
        layout = PixelLayout::Bits8;
        used = 1;
      } else {
        FailColour();
      }
      break;
    case kCmyk:
      if (channels < 4) FailColour();
      layout = PixelLayout::Bits24;
      used = 4;
      break;
    case kLab:
      if (channels < 3) FailColour();
      layout = PixelLayout::Bits24;
      used = 3;
      break;
    default:
      FailColour();
  }
  if (depth == 1 && mode != kBitmap) FailColour();

  const int compression = static_cast<int>(c.u16());
  if (compression == 2 || compression == 3)
    throw ImageError(ImageErrorKind::Unsupported,
                     "Cannot load image. The compression scheme is not supported for PSD or PDD files.");
  if (compression != 0 && compression != 1) Fail();

  const size_t rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(depth) + 7) / 8;
  const size_t rows = static_cast<size_t>(height);
  // What the declared size needs of the file is checked before anything is
  // allocated: raw planes whole, PackBits at least the row-length table.
  if (compression == 0) {
    if (SaturatingMul(rowBytes, rows, used) > c.remaining()) Fail(ImageErrorKind::Truncated);
  } else if (SaturatingMul(channels, rows, large ? 4 : 2) > c.remaining()) {
    Fail(ImageErrorKind::Truncated);
  }
  limits.CheckPicture(width, height, layout, kPsdError);

  // Start of each used channel's rows, and for PackBits each row's byte count.
  std::vector<const uint8_t*> rowStart(static_cast<size_t>(used) * rows);
  std::vector<size_t> rowLength(rowStart.size());
  if (compression == 0) {
    const uint8_t* const planes = c.bytes(rowBytes * rows * static_cast<size_t>(used)).data();
    for (size_t i = 0; i < rowStart.size(); ++i) {
      rowStart[i] = planes + i * rowBytes;
      rowLength[i] = rowBytes;
    }
  } else {
    ByteCursor table = c.sub(static_cast<uint64_t>(channels) * rows * (large ? 4 : 2));
    uint64_t packedTotal = 0;
    for (size_t i = 0; i < rowStart.size(); ++i) {
      const size_t n = large ? table.u32() : table.u16();
      rowStart[i] = c.bytes(n).data();
      rowLength[i] = n;
      packedTotal += n;
    }
    // Two bytes of PackBits give at most 128.
    if (static_cast<uint64_t>(rowBytes) * rowStart.size() > packedTotal * 64 + 64) Fail(ImageErrorKind::Truncated);
  }

  Bitmap picture(static_cast<int>(width), static_cast<int>(height), layout, Bitmap::Fill::Zero);
  picture.setHasAlpha(layout == PixelLayout::Bits32);
  if (layout == PixelLayout::Bits8) {
    std::vector<Rgb> palette(256);
    for (int i = 0; i < 256; ++i) {
      palette[i] = mode == kIndexed ? Rgb{modeData[i], modeData[256 + i], modeData[512 + i]}
                                    : Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
    }
    picture.setPalette(std::move(palette));
  }
  if (picture.empty()) return picture;

  // One row per used channel, reduced to 8 bits per sample (1 bit for bitmap mode).
  const size_t sampleBytes = depth == 1 ? (width + 7) / 8 : width;
  std::vector<uint8_t> packedRow(rowBytes);
  std::vector<uint8_t> samples(sampleBytes * static_cast<size_t>(used));
  for (size_t y = 0; y < rows; ++y) {
    for (int ch = 0; ch < used; ++ch) {
      const size_t i = static_cast<size_t>(ch) * rows + y;
      const uint8_t* src = rowStart[i];
      if (compression == 1) {
        const uint8_t* in = rowStart[i];
        if (!UnpackBits(in, in + rowLength[i], packedRow.data(), rowBytes)) Fail(ImageErrorKind::Truncated);
        src = packedRow.data();
      }
      uint8_t* dst = samples.data() + static_cast<size_t>(ch) * sampleBytes;
      if (depth == 1 || depth == 8) {
        std::memcpy(dst, src, sampleBytes);
      } else if (depth == 16) {
        for (size_t x = 0; x < width; ++x) dst[x] = src[2 * x];
      } else {
        for (size_t x = 0; x < width; ++x) dst[x] = FloatToByte(src + 4 * x, ch < 3);
      }
    }

    uint8_t* out = picture.row(static_cast<int>(y));
    const uint8_t* s0 = samples.data();
    const uint8_t* s1 = s0 + sampleBytes;
    const uint8_t* s2 = s1 + sampleBytes;
    const uint8_t* s3 = s2 + sampleBytes;
    switch (layout) {
      case PixelLayout::Bits1:
        // Bitmap mode stores 1 for black.
        for (size_t x = 0; x < sampleBytes; ++x) out[x] = static_cast<uint8_t>(~s0[x]);
        break;
      case PixelLayout::Bits8:
        std::memcpy(out, s0, width);
        break;
      case PixelLayout::Bits32:
        for (size_t x = 0; x < width; ++x, out += 4) {
          out[0] = s2[x];
          out[1] = s1[x];
          out[2] = s0[x];
          out[3] = s3[x];
        }
        break;
      default:
        if (mode == kCmyk) {
          for (size_t x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>((s2[x] * s3[x] + 127) / 255);
            out[1] = static_cast<uint8_t>((s1[x] * s3[x] + 127) / 255);
            out[2] = static_cast<uint8_t>((s0[x] * s3[x] + 127) / 255);
          }
        } else if (mode == kLab) {
          for (size_t x = 0; x < width; ++x, out += 3) {
            const Rgb rgb = LabToRgb(s0[x], s1[x], s2[x]);
            out[0] = rgb.b;
            out[1] = rgb.g;
            out[2] = rgb.r;
          }
        } else {
          for (size_t x = 0; x < width; ++x, out += 3) {
            out[0] = s2[x];
            out[1] = s1[x];
            out[2] = s0[x];
          }
        }
        break;
    }
  }
  return picture;
}

}  // namespace dravonel
