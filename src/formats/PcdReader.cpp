#include "formats/PcdReader.h"

#include <cmath>
#include <cstring>

#include "platform/ImageError.h"

namespace dravonel {
namespace {

constexpr const char* kInvalidFormat = "Cannot load image. Invalid or unexpected PCD image format.";

constexpr size_t kSector = 2048;
constexpr size_t kBaseOffset = 96 * kSector;
constexpr int kBaseWidth = 768;
constexpr int kBaseHeight = 512;
// Two luma rows, then one row each of C1 and C2 at half resolution.
constexpr size_t kRowPairBytes = 2 * kBaseWidth + kBaseWidth;
constexpr size_t kRotationByte = 0x0E02;

// PhotoYCC to RGB, after Kodak's published decoding:
//   L  = 1.3584 * Y
//   C1 = 2.2179 * (C1 - 156)
//   C2 = 1.8215 * (C2 - 137)
//   R = L + C2,  B = L + C1,  G = (L - 0.2125 R - 0.0721 B) / 0.7154
// R, G and B then span 0..346 (PhotoYCC keeps highlights above reference white),
// scaled by 255/346 into 8 bits; halves round to even.
struct YccTables {
  float luma[256];
  float c1[256];  // blue difference
  float c2[256];  // red difference
  YccTables() {
    constexpr double kScale = 255.0 / 346.0;
    for (int v = 0; v < 256; ++v) {
      luma[v] = static_cast<float>(1.3584 * v * kScale);
      c1[v] = static_cast<float>(2.2179 * (v - 156) * kScale);
      c2[v] = static_cast<float>(1.8215 * (v - 137) * kScale);
    }
  }
};

uint8_t Clamp(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(std::lrint(v));
}

}  // namespace

Bitmap ReadPcd(std::span<const uint8_t> data, const DecodeLimits& limits) {
  const bool overview = data.size() >= 7 && std::memcmp(data.data(), "PCD_OPA", 7) == 0;
  const bool pack = data.size() >= kSector + 3 && std::memcmp(data.data() + kSector, "PCD", 3) == 0;
  if (data.size() <= 6144 || (!overview && !pack)) return Bitmap();
  if (overview) throw ImageError(ImageErrorKind::Unsupported, kInvalidFormat);  // thumbnails only
  if (data.size() < kBaseOffset + kRowPairBytes * (kBaseHeight / 2))
    throw ImageError(ImageErrorKind::Truncated, kInvalidFormat);
  limits.CheckPicture(kBaseWidth, kBaseHeight, PixelLayout::Bits24, kInvalidFormat);

  static const YccTables ycc;
  const int rotation = data[kRotationByte] & 3;
  const bool turned = rotation == 1 || rotation == 3;
  Bitmap bmp(turned ? kBaseHeight : kBaseWidth, turned ? kBaseWidth : kBaseHeight, PixelLayout::Bits24,
             Bitmap::Fill::Uninitialized);
  uint8_t rgb[kBaseWidth * 3];
  for (int y = 0; y < kBaseHeight; ++y) {
    const uint8_t* pair = data.data() + kBaseOffset + static_cast<size_t>(y / 2) * kRowPairBytes;
    const uint8_t* luma = pair + static_cast<size_t>(y % 2) * kBaseWidth;
    const uint8_t* c1 = pair + 2 * kBaseWidth;
    const uint8_t* c2 = c1 + kBaseWidth / 2;
    for (int x = 0; x < kBaseWidth; ++x) {
      const float l = ycc.luma[luma[x]];
      const float r = l + ycc.c2[c2[x / 2]];
      const float b = l + ycc.c1[c1[x / 2]];
      const float g = (l - 0.2125f * r - 0.0721f * b) / 0.7154f;
      rgb[x * 3 + 0] = Clamp(b);
      rgb[x * 3 + 1] = Clamp(g);
      rgb[x * 3 + 2] = Clamp(r);
    }
    if (!turned) {
      std::memcpy(bmp.row(y), rgb, sizeof rgb);
      continue;
    }
    // Turned a quarter counter-clockwise (1) or clockwise (3): source row y
    // becomes column y (1) or column height - 1 - y (3).
    for (int x = 0; x < kBaseWidth; ++x) {
      const int tx = rotation == 1 ? y : kBaseHeight - 1 - y;
      const int ty = rotation == 1 ? kBaseWidth - 1 - x : x;
      std::memcpy(bmp.row(ty) + static_cast<size_t>(tx) * 3, rgb + x * 3, 3);
    }
  }
  return bmp;
}

}  // namespace dravonel
