#pragma once
// Little-endian integers in byte buffers, the byte order of the Windows
// formats.  Readers check the bounds before they call LoadLe*.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dravonel {

inline uint16_t LoadLe16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

inline uint32_t LoadLe32(std::span<const uint8_t> d, size_t at) {
  return uint32_t{d[at]} | (uint32_t{d[at + 1]} << 8) | (uint32_t{d[at + 2]} << 16) | (uint32_t{d[at + 3]} << 24);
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

}  // namespace dravonel
