#pragma once
// CCITT fax decoding (modified Huffman, T.4 one- and two-dimensional) for the
// TIFF reader.  Output rows are 1 bit per pixel, most significant bit first,
// white = 0.

#include <cstddef>
#include <cstdint>

namespace dravonel::tiff {

enum class FaxMode {
  ModifiedHuffman,      // compression 2: rows start on a byte boundary, no EOL codes
  ModifiedHuffmanWord,  // compression 32771: rows start on a 16-bit boundary
  T4,                   // compression 3: EOL codes, optionally 2-D rows (T4Options bit 0)
};

// Decodes `rows` rows of `width` pixels into out (rowBytes apart).  Returns false
// on a bad code or when the data runs out before the last row.
bool DecodeFax(const uint8_t* data, size_t size, FaxMode mode, bool twoDimensional, bool reversedBits,
               uint32_t width, uint32_t rows, uint8_t* out, size_t rowBytes);

}  // namespace dravonel::tiff
