#pragma once
// Size arithmetic on fields read from files.  Every result saturates at
// kSaturatedSize instead of wrapping, so a hostile product compares as too
// large against any limit or against the data present, and the checks read as
// plain comparisons.

#include <cstdint>

namespace dravonel {

inline constexpr uint64_t kSaturatedSize = UINT64_MAX;

constexpr uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > kSaturatedSize - b ? kSaturatedSize : a + b; }

constexpr uint64_t SaturatingMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kSaturatedSize / b ? kSaturatedSize : a * b;
}

constexpr uint64_t SaturatingMul(uint64_t a, uint64_t b, uint64_t c) { return SaturatingMul(SaturatingMul(a, b), c); }

// Bytes that hold `count` items of `bits` bits each, packed, rounded up to a whole byte.
constexpr uint64_t BitsToBytes(uint64_t count, uint64_t bits) {
  const uint64_t total = SaturatingMul(count, bits);
  return total == kSaturatedSize ? kSaturatedSize : total / 8 + (total % 8 != 0);
}

// A row of `width` pixels of `bits` bits, padded to a multiple of `alignment` bytes (1 = unpadded).
constexpr uint64_t PaddedRowBytes(uint64_t width, uint64_t bits, uint64_t alignment) {
  const uint64_t bytes = BitsToBytes(width, bits);
  if (bytes == kSaturatedSize || alignment <= 1) return bytes;
  const uint64_t rounded = SaturatingAdd(bytes, alignment - 1);
  return rounded == kSaturatedSize ? kSaturatedSize : rounded / alignment * alignment;
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
constexpr bool RangeInside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace dravonel
