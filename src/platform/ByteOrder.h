#pragma once
// Integers in byte buffers, little-endian (the Windows formats) and big-endian
// (PSD, PSP's neighbours, Motorola TIFF).  Loads do not check bounds: callers
// either checked them or read through ByteCursor, which does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dravonel {

enum class ByteOrder { Little, Big };

inline uint16_t LoadLe16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

inline uint32_t LoadLe32(std::span<const uint8_t> d, size_t at) {
  return uint32_t{d[at]} | (uint32_t{d[at + 1]} << 8) | (uint32_t{d[at + 2]} << 16) | (uint32_t{d[at + 3]} << 24);
}

inline uint16_t LoadBe16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
}

inline uint32_t LoadBe32(std::span<const uint8_t> d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | uint32_t{d[at + 3]};
}

inline uint16_t Load16(std::span<const uint8_t> d, size_t at, ByteOrder order) {
  return order == ByteOrder::Little ? LoadLe16(d, at) : LoadBe16(d, at);
}

inline uint32_t Load32(std::span<const uint8_t> d, size_t at, ByteOrder order) {
  return order == ByteOrder::Little ? LoadLe32(d, at) : LoadBe32(d, at);
}

inline void StoreLe32(std::span<uint8_t> d, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends the low 16 bits of v.
inline void AppendLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  AppendLe16(out, v & 0xFFFF);
  AppendLe16(out, v >> 16);
}

inline void AppendBe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

inline void AppendBe32(std::vector<uint8_t>& out, uint32_t v) {
  AppendBe16(out, v >> 16);
  AppendBe16(out, v & 0xFFFF);
}

}  // namespace dravonel
