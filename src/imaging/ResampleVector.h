#pragma once
// The resampler's vector loops, one template for AVX2 (8 lanes) and AVX-512
// (16 lanes).  The horizontal pass works on groups of as many source rows as
// a vector has lanes: it transposes them so that the values of one byte
// position in all rows of the group sit in one vector (as floats),
// accumulates every row of the group with one instruction per channel and
// contributor, and transposes the results back.  The vertical pass
// accumulates a block of consecutive bytes of a row at a time.  Each lane
// does exactly the scalar loops' arithmetic.
//
// Included only by ResampleAvx2.cpp and ResampleAvx512.cpp, each after
// switching on its instruction set, so that every function here is compiled
// for that set alone; hence the unnamed namespace.
//
// An instruction set `Isa` gives:
//   kLanes                  rows of a group, floats (and bytes) of a vector
//   Vec                     a vector of kLanes floats
//   Zero(), Broadcast(const float*), Load(const float*) (64-byte aligned),
//   Fma(w, x, acc) = w * x + acc rounded once
//   LoadBytes(p)            kLanes bytes widened to floats
//   StoreBytes(p, v)        clamped to 0..255, rounded half to even, kLanes bytes
//   GatherColumns(rows, n, columns)  transposes bytes [0, n) of the group's
//                           rows into columns[byte * kLanes + row] as floats
//                           in whole blocks; returns the bytes done
//   ScatterResults(results, n, rows, count)  the way back for bytes [0, n) of
//                           the first `count` rows; returns the bytes done

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/ResampleRows.h"

namespace dravonel::resample {
namespace {

inline int Smaller(int a, int b) { return a < b ? a : b; }

// Transposes 8 vectors of 8 bytes (low halves of a[0..7]) in place: afterwards
// the low 8 bytes of a[j] are byte j of the inputs 0..7.
inline void Transpose8x8(__m128i a[8]) {
  const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]);
  const __m128i t1 = _mm_unpacklo_epi8(a[2], a[3]);
  const __m128i t2 = _mm_unpacklo_epi8(a[4], a[5]);
  const __m128i t3 = _mm_unpacklo_epi8(a[6], a[7]);
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
  const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
  const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
  const __m128i v0 = _mm_unpacklo_epi32(u0, u2);
  const __m128i v1 = _mm_unpackhi_epi32(u0, u2);
  const __m128i v2 = _mm_unpacklo_epi32(u1, u3);
  const __m128i v3 = _mm_unpackhi_epi32(u1, u3);
  a[0] = v0;
  a[1] = _mm_unpackhi_epi64(v0, v0);
  a[2] = v1;
  a[3] = _mm_unpackhi_epi64(v1, v1);
  a[4] = v2;
  a[5] = _mm_unpackhi_epi64(v2, v2);
  a[6] = v3;
  a[7] = _mm_unpackhi_epi64(v3, v3);
}

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

template <typename Isa>
void HorizontalGroups(const Bitmap& source, Intermediate& mid, const GroupTable& table, GroupBuffers& buffers,
                      int group0, int group1) {
  using Vec = typename Isa::Vec;
  constexpr int kRows = Isa::kLanes;
  const int sourceHeight = source.height();
  const size_t inBytes = static_cast<size_t>(source.width()) * 3;
  const size_t outBytes = static_cast<size_t>(mid.width) * 3;
  const int destWidth = mid.width;
  float* columns = buffers.columns;
  uint8_t* results = buffers.results.get();
  const int32_t* start = table.start;
  const uint32_t* offset = table.offset.data();
  const float* weight = table.weight;

  for (int group = group0; group < group1; ++group) {
    const int y0 = group * kRows;
    const uint8_t* rows[kRows];
    for (int r = 0; r < kRows; ++r) rows[r] = source.row(Smaller(y0 + r, sourceHeight - 1));

    size_t p = Isa::GatherColumns(rows, inBytes, columns);
    for (; p < inBytes; ++p) {
      for (int r = 0; r < kRows; ++r) columns[p * kRows + r] = rows[r][p];
    }

    // Four destination columns side by side: twelve independent sums keep
    // the FMA units busy.
    int i = 0;
    for (; i + 4 <= destWidth; i += 4) {
      Vec acc[4][3];
      for (auto& column : acc) {
        for (auto& channel : column) channel = Isa::Zero();
      }
      int common = start[i + 1] - start[i];
      for (int c = 1; c < 4; ++c) common = Smaller(common, start[i + c + 1] - start[i + c]);
      for (int k = 0; k < common; ++k) {
        for (int c = 0; c < 4; ++c) {
          const int e = start[i + c] + k;
          const float* base = columns + offset[e];
          const Vec w = Isa::Broadcast(weight + e);
          acc[c][0] = Isa::Fma(w, Isa::Load(base), acc[c][0]);
          acc[c][1] = Isa::Fma(w, Isa::Load(base + kRows), acc[c][1]);
          acc[c][2] = Isa::Fma(w, Isa::Load(base + 2 * kRows), acc[c][2]);
        }
      }
      for (int c = 0; c < 4; ++c) {
        for (int e = start[i + c] + common; e < start[i + c + 1]; ++e) {
          const float* base = columns + offset[e];
          const Vec w = Isa::Broadcast(weight + e);
          acc[c][0] = Isa::Fma(w, Isa::Load(base), acc[c][0]);
          acc[c][1] = Isa::Fma(w, Isa::Load(base + kRows), acc[c][1]);
          acc[c][2] = Isa::Fma(w, Isa::Load(base + 2 * kRows), acc[c][2]);
        }
        uint8_t* out = results + static_cast<size_t>(i + c) * 3 * kRows;
        for (int ch = 0; ch < 3; ++ch) Isa::StoreBytes(out + ch * kRows, acc[c][ch]);
      }
    }
    for (; i < destWidth; ++i) {
      Vec acc[3] = {Isa::Zero(), Isa::Zero(), Isa::Zero()};
      for (int e = start[i]; e < start[i + 1]; ++e) {
        const float* base = columns + offset[e];
        const Vec w = Isa::Broadcast(weight + e);
        for (int ch = 0; ch < 3; ++ch) acc[ch] = Isa::Fma(w, Isa::Load(base + ch * kRows), acc[ch]);
      }
      uint8_t* out = results + static_cast<size_t>(i) * 3 * kRows;
      for (int ch = 0; ch < 3; ++ch) Isa::StoreBytes(out + ch * kRows, acc[ch]);
    }

    const int groupRows = Smaller(kRows, sourceHeight - y0);
    uint8_t* outRows[kRows];
    for (int r = 0; r < groupRows; ++r) outRows[r] = mid.row(y0 + r);
    p = Isa::ScatterResults(results, outBytes, outRows, groupRows);
    for (; p < outBytes; ++p) {
      for (int r = 0; r < groupRows; ++r) outRows[r][p] = results[p * kRows + r];
    }
  }
}

template <typename Isa>
void Vertical(const Intermediate& mid, const RowsOut& dest, const ContributorTable& table, int r0, int r1) {
  using Vec = typename Isa::Vec;
  constexpr size_t kBlock = 8 * Isa::kLanes;
  static_assert(kBlock <= kVerticalBlock, "the intermediate rows are padded to whole blocks");
  const size_t rowBytes = static_cast<size_t>(mid.width) * 3;
  alignas(64) uint8_t tail[kBlock];
  for (int r = r0; r < r1; ++r) {
    uint8_t* out = dest.row(r);
    const int first = table.start[r];
    const int last = table.start[r + 1];
    // mid's rows are padded to whole blocks, so the last block may be read
    // whole; only its valid bytes are written.
    for (size_t x = 0; x < rowBytes; x += kBlock) {
      Vec acc[8];
      for (auto& a : acc) a = Isa::Zero();
      for (int k = first; k < last; ++k) {
        const uint8_t* in = mid.row(table.index[k]) + x;
        const Vec w = Isa::Broadcast(&table.weight[k]);
        for (int j = 0; j < 8; ++j) acc[j] = Isa::Fma(w, Isa::LoadBytes(in + Isa::kLanes * j), acc[j]);
      }
      uint8_t* target = x + kBlock <= rowBytes ? out + x : tail;
      for (int j = 0; j < 8; ++j) Isa::StoreBytes(target + Isa::kLanes * j, acc[j]);
      if (target == tail) std::memcpy(out + x, tail, rowBytes - x);
    }
  }
}

}  // namespace
}  // namespace dravonel::resample
