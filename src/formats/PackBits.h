#pragma once
// PackBits run-length decoding, shared by the readers of formats that use it.

#include <cstddef>
#include <cstdint>

namespace dravonel {

// Decodes PackBits data from `in` until exactly outSize bytes are produced and
// advances `in` past the packets consumed.  A header byte n of 0..127 copies
// n + 1 literal bytes, -1..-127 repeats the next byte 1 - n times, -128 does
// nothing.  A packet that would run past outSize is cut there (its input is
// still consumed).  Returns false when the input ends before outSize bytes are
// produced; the bytes produced so far are in out.
bool UnpackBits(const uint8_t*& in, const uint8_t* end, uint8_t* out, size_t outSize);

}  // namespace dravonel
