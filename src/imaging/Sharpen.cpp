#include "imaging/Sharpen.h"

#include <cmath>
#include <cstring>

#include "imaging/Parallel.h"
#include "platform/ImageError.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define DRAVONEL_ROW_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define DRAVONEL_ROW_CLONES
#endif

namespace dravonel {

namespace {

uint32_t RoundHalfEven(double value) {
  const double low = std::floor(value);
  const double rest = value - low;
  auto result = static_cast<uint32_t>(low);
  if (rest > 0.5 || (rest == 0.5 && (result & 1) != 0)) ++result;
  return result;
}

// One interior row; the loops are plain so that the compiler vectorises
// them, and built once more for AVX2 and for AVX-512 where the processor has
// them.  Bytes 3 .. bytes-4 are the channels of the interior pixels.
DRAVONEL_ROW_CLONES void SharpenRow(
    const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, size_t bytes, uint32_t centre,
    uint32_t neighbour) {
  for (size_t x = 3; x + 3 < bytes; ++x) {
    const uint32_t p = row[x];
    const uint32_t sum = p + above[x] + below[x] + row[x - 3] + row[x + 3];
    const int32_t v = static_cast<int32_t>((p * centre + 32767u) >> 16) -
                      static_cast<int32_t>((sum * neighbour + 32767u) >> 16);
    out[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

// (a * (high * 65536 + low) + 32767) >> 16 in 16-bit lanes: a * high plus the
// rounded high half of a * low (its low half carries when above 32768).
inline uint16_t FixedProduct16(uint16_t a, uint16_t high, uint16_t low) {
  const auto product = static_cast<uint32_t>(a) * low;
  const auto upper = static_cast<uint16_t>(product >> 16);
  const auto lower = static_cast<uint16_t>(product);
  return static_cast<uint16_t>(a * high + upper + (lower > 32768 ? 1 : 0));
}

// The same in 16-bit lanes, twice as many per instruction; for strengths
// whose whole parts keep every term below 2^15 (see SharpenRow16Fits).
DRAVONEL_ROW_CLONES void SharpenRow16(
    const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, size_t bytes, uint16_t centreHigh,
    uint16_t centreLow, uint16_t neighbourHigh, uint16_t neighbourLow) {
  for (size_t x = 3; x + 3 < bytes; ++x) {
    const uint16_t p = row[x];
    const auto sum = static_cast<uint16_t>(p + above[x] + below[x] + row[x - 3] + row[x + 3]);
    const auto v = static_cast<int16_t>(FixedProduct16(p, centreHigh, centreLow) -
                                        FixedProduct16(sum, neighbourHigh, neighbourLow));
    out[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

// A row of 32-bit pixels whose fourth byte is alpha: the colour as SharpenRow
// does it, the alpha copied.  A neighbour counts with its colour only as far
// as it is opaque and with the centre's colour for the rest, so the colour
// hidden under transparent pixels never shows at a visible edge; opaque
// pixels give exactly what SharpenRow gives.
void SharpenRowWithAlpha(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, size_t bytes,
                         uint32_t centre, uint32_t neighbour) {
  const auto seen = [](uint32_t colour, uint32_t alpha, uint32_t own) {
    return (colour * alpha + own * (255 - alpha) + 127) / 255;
  };
  for (size_t x = 4; x + 4 < bytes; ++x) {
    if (x % 4 == 3) {
      out[x] = row[x];
      continue;
    }
    const size_t a = x | 3;
    const uint32_t p = row[x];
    const uint32_t sum = p + seen(above[x], above[a], p) + seen(below[x], below[a], p) +
                         seen(row[x - 4], row[a - 4], p) + seen(row[x + 4], row[a + 4], p);
    const int32_t v = static_cast<int32_t>((p * centre + 32767u) >> 16) -
                      static_cast<int32_t>((sum * neighbour + 32767u) >> 16);
    out[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

// 255 * (C / 65536 + 1) and 1275 * (N / 65536 + 1) stay below 2^15.
bool SharpenRow16Fits(SharpenFactors f) { return (f.centre >> 16) < 100 && (f.neighbour >> 16) < 20; }

}  // namespace

SharpenFactors SharpenFactorsFor(float strength) {
  const float f = static_cast<float>((static_cast<double>(strength) - 1.0) / 5.0);
  return {RoundHalfEven(static_cast<double>(strength) * 65536.0), RoundHalfEven(static_cast<double>(f) * 65536.0)};
}

void Sharpen(const Bitmap& source, Bitmap& target, float strength, int threads, bool keepAlpha) {
  const int width = source.width();
  const int height = source.height();
  if (width < 3 || height < 3) throw ImageError("Bitmap must be at least 3x3");
  const SharpenFactors factors = SharpenFactorsFor(strength);
  if (keepAlpha && source.layout() == PixelLayout::Bits32) {
    const Bitmap copy = &source == &target ? source : Bitmap();
    const Bitmap& src = &source == &target ? copy : source;
    Bitmap out(width, height, PixelLayout::Bits32, Bitmap::Fill::Uninitialized);
    out.setHasAlpha(true);
    out.setTransparent(target.transparent(), target.transparentColour());
    const size_t bytes = static_cast<size_t>(width) * 4;
    const int parallel = static_cast<double>(bytes) * height < 262144.0 ? 1 : threads;
    ParallelRanges(height, parallel, [&](int, int begin, int end) {
      for (int y = begin; y < end; ++y) {
        const uint8_t* row = src.row(y);
        uint8_t* o = out.row(y);
        std::memcpy(o, row, out.stride());
        if (y == 0 || y == height - 1) continue;
        SharpenRowWithAlpha(src.row(y - 1), row, src.row(y + 1), o, bytes, factors.centre, factors.neighbour);
      }
    });
    target = std::move(out);
    return;
  }

  // The source is only read; a copy in another layout (or of the target
  // itself) keeps it that way.
  Bitmap converted;
  const Bitmap* src = &source;
  if (source.layout() != PixelLayout::Bits24 || &source == &target) {
    converted = ConvertedCopy(source, PixelLayout::Bits24);
    src = &converted;
  }
  if (target.layout() != PixelLayout::Bits24 || target.width() != width || target.height() != height) {
    Bitmap fresh(width, height, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    fresh.setTransparent(target.transparent(), target.transparentColour());
    target = std::move(fresh);
  }

  const size_t bytes = static_cast<size_t>(width) * 3;
  const bool narrow = SharpenRow16Fits(factors);
  const int parallel = static_cast<double>(bytes) * height < 262144.0 ? 1 : threads;
  ParallelRanges(height, parallel, [&](int, int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* row = src->row(y);
      uint8_t* out = target.row(y);
      if (y == 0 || y == height - 1) {
        std::memcpy(out, row, bytes);
        continue;
      }
      if (narrow) {
        SharpenRow16(src->row(y - 1), row, src->row(y + 1), out, bytes, static_cast<uint16_t>(factors.centre >> 16),
                     static_cast<uint16_t>(factors.centre & 0xffff), static_cast<uint16_t>(factors.neighbour >> 16),
                     static_cast<uint16_t>(factors.neighbour & 0xffff));
      } else {
        SharpenRow(src->row(y - 1), row, src->row(y + 1), out, bytes, factors.centre, factors.neighbour);
      }
      std::memcpy(out, row, 3);
      std::memcpy(out + bytes - 3, row + bytes - 3, 3);
    }
  });
}

}  // namespace dravonel
