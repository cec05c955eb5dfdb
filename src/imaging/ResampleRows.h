#pragma once
// Inside the resampler: the contributor tables, the intermediate picture and
// the row loops of each instruction set (ResampleScalar.cpp,
// ResampleAvx2.cpp, ResampleAvx512.cpp).  Resample.cpp builds the tables and
// chooses the loops; every set of loops gives the same bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"

#if defined(__x86_64__) || defined(__i386__)
#define DRAVONEL_HAVE_X86 1
#endif

namespace dravonel::resample {

// One list per destination column (or row): entries [start[i], start[i + 1])
// of index/weight, in increasing window position.
struct ContributorTable {
  std::vector<int32_t> start;
  std::vector<int32_t> index;
  std::vector<float> weight;
};

// Half to even; the value is already within 0..255.
inline uint8_t RoundToByte(float value) {
  const float low = std::floor(value);
  const float rest = value - low;
  int result = static_cast<int>(low);
  if (rest > 0.5f || (rest == 0.5f && (result & 1) != 0)) ++result;
  return static_cast<uint8_t>(result);
}

inline uint8_t ClampRound(float acc) {
  if (acc > 255.0f) return 255;
  if (acc < 0.0f) return 0;
  return RoundToByte(acc);
}

// Rows of the intermediate picture are padded to whole blocks of the
// vertical pass.
inline constexpr size_t kVerticalBlock = 128;

// Rows of the intermediate picture: 24-bit rows padded with zeros to a
// multiple of kVerticalBlock bytes so the vertical pass can read whole
// blocks.  The storage belongs to the caller; a view may start at any of its
// rows (a band's place in the ring of rows the banded resampler keeps).
struct Intermediate {
  int width = 0;
  int height = 0;
  size_t stride = 0;
  uint8_t* base = nullptr;  // row 0
  uint8_t* row(int y) { return base + static_cast<size_t>(y) * stride; }
  const uint8_t* row(int y) const { return base + static_cast<size_t>(y) * stride; }
};

// Rows a pass writes: row y starts at base + (y - first) * stride (a
// picture, a strip of its columns, its rows bottom up, or a few of its rows
// held while they are needed).
struct RowsOut {
  uint8_t* base = nullptr;
  ptrdiff_t stride = 0;
  int first = 0;
  uint8_t* row(int y) const { return base + static_cast<ptrdiff_t>(y - first) * stride; }
};

// The same for the alpha path: four floats a pixel (premultiplied colours,
// then alpha), rows not padded.
struct AlphaIntermediate {
  int width = 0;
  size_t stride = 0;  // floats
  float* base = nullptr;
  float* row(int y) { return base + static_cast<size_t>(y) * stride; }
  const float* row(int y) const { return base + static_cast<size_t>(y) * stride; }
};

// Scalar loops.  Every channel sum is fmaf(weight, value, sum) in list order,
// which the vector loops reproduce exactly.
void HorizontalScalar(const Bitmap& source, Intermediate& mid, const ContributorTable& table, int y0, int y1);
void VerticalScalar(const Intermediate& mid, const RowsOut& dest, const ContributorTable& table, int r0, int r1);

// Pictures with an alpha channel: colours weighted by their alpha, floats in
// between, the weights of each list scaled to sum 1 (AlphaWeights).  Rare
// enough to stay scalar.  Rows [y0, y1) of the source go to the same rows of
// `mid`; destination rows [r0, r1) are made from the rows of `mid` the table
// names.
ContributorTable AlphaWeights(ContributorTable table);
void AlphaHorizontal(const Bitmap& source, AlphaIntermediate& mid, const ContributorTable& columns, int y0, int y1);
void AlphaVertical(const AlphaIntermediate& mid, const RowsOut& dest, const ContributorTable& rows, int r0, int r1);

#ifdef DRAVONEL_HAVE_X86

// Per-thread buffers of the vector horizontal pass are kept below this;
// wider pictures take the scalar horizontal pass.
inline constexpr size_t kMaxGroupBufferBytes = size_t{32} << 20;

// Working storage of one thread's vector horizontal pass.
struct GroupBuffers {
  std::unique_ptr<float[]> storage;
  float* columns = nullptr;            // [source byte position][row of group], 64-byte aligned
  std::unique_ptr<uint8_t[]> results;  // [destination byte position][row of group]

  GroupBuffers(size_t columnFloats, size_t resultBytes)
      : storage(std::make_unique_for_overwrite<float[]>(columnFloats + 16)),
        results(std::make_unique_for_overwrite<uint8_t[]>(resultBytes)) {
    const auto address = reinterpret_cast<uintptr_t>(storage.get());
    columns = storage.get() + ((64 - address % 64) % 64) / sizeof(float);
  }
};

// The horizontal contributor table with each source index turned into the
// offset of its pixel in GroupBuffers::columns.
struct GroupTable {
  const int32_t* start;
  std::vector<uint32_t> offset;
  const float* weight;
};

inline GroupTable MakeGroupTable(const ContributorTable& table, int lanes) {
  GroupTable g{table.start.data(), {}, table.weight.data()};
  g.offset.resize(table.index.size());
  for (size_t k = 0; k < table.index.size(); ++k) g.offset[k] = static_cast<uint32_t>(table.index[k]) * 3u * lanes;
  return g;
}

// Vector loops (ResampleVector.h): groups of 8 (AVX2) or 16 (AVX-512)
// source rows for the horizontal pass, blocks of 64 or 128 bytes of a row
// for the vertical one.
inline constexpr int kAvx2Lanes = 8, kAvx512Lanes = 16;
void HorizontalGroupsAvx2(const Bitmap& source, Intermediate& mid, const GroupTable& table, GroupBuffers& buffers,
                          int group0, int group1);
void VerticalAvx2(const Intermediate& mid, const RowsOut& dest, const ContributorTable& table, int r0, int r1);
void HorizontalGroupsAvx512(const Bitmap& source, Intermediate& mid, const GroupTable& table, GroupBuffers& buffers,
                            int group0, int group1);
void VerticalAvx512(const Intermediate& mid, const RowsOut& dest, const ContributorTable& table, int r0, int r1);

#endif  // DRAVONEL_HAVE_X86

}  // namespace dravonel::resample
