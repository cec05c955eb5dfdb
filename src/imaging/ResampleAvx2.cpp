// The resampler's vector loops on AVX2 with FMA: 8 lanes.

#include "imaging/ResampleRows.h"

#ifdef DRAVONEL_HAVE_X86

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Everything defined from here on is compiled for AVX2 with FMA; the
// resampler calls it only on processors that have both.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "imaging/ResampleVector.h"

namespace dravonel::resample {
namespace {

// Supplies the 8-lane operations that the loops in ResampleVector.h are written in, and
// instantiates both passes with them. In the horizontal pass, eight source rows are turned into
// float columns, summed, stored as bytes and turned back into rows; the vertical pass reads bytes
// in row order and needs no transposing. The struct holds no state, since the tables and buffers
// come from the caller.
struct Avx2 {
  static constexpr int kLanes = kAvx2Lanes;
  using Vec = __m256;

  static Vec Zero() { return _mm256_setzero_ps(); }
  static Vec Broadcast(const float* w) { return _mm256_broadcast_ss(w); }
  static Vec Load(const float* p) { return _mm256_load_ps(p); }
  static Vec Fma(Vec w, Vec x, Vec acc) { return _mm256_fmadd_ps(w, x, acc); }
  static Vec Widen(__m128i bytes) { return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)); }
  static Vec LoadBytes(const uint8_t* p) { return Widen(Load8(p)); }
  static void StoreBytes(uint8_t* p, Vec acc) {
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(acc, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    // Naming the rounding mode keeps the result independent of the thread's current one: 2.5 gives
    // 2 and 3.5 gives 4, as in RoundToByte.
    const __m256i whole = _mm256_cvttps_epi32(_mm256_round_ps(clamped, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    // A 256-bit pack would work within each half and interleave them, so the halves are split
    // first to keep lanes 0 to 7 in order.
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
    Store8(p, _mm_packus_epi16(words, words));
  }

  // 8 bytes of the 8 rows at a time, transposed in one step.
  static size_t GatherColumns(const uint8_t* const rows[kLanes], size_t inBytes, float* columns) {
    size_t p = 0;
    for (; p + 8 <= inBytes; p += 8) {
      __m128i a[8];
      for (int r = 0; r < 8; ++r) a[r] = Load8(rows[r] + p);
      Transpose8x8(a);
      for (int j = 0; j < 8; ++j) _mm256_store_ps(columns + (p + j) * kLanes, Widen(a[j]));
    }
    // A multiple of 8; the caller finishes the rest. A row of 10 pixels has 30 bytes: 24 are done
    // here, 6 there.
    return p;
  }

  static size_t ScatterResults(const uint8_t* results, size_t outBytes, uint8_t* const rows[kLanes], int count) {
    size_t p = 0;
    for (; p + 8 <= outBytes; p += 8) {
      __m128i a[8];
      for (int j = 0; j < 8; ++j) a[j] = Load8(results + (p + j) * kLanes);
      Transpose8x8(a);
      // The last group can have fewer than 8 real rows, and the caller sets only the first `count`
      // pointers.
      for (int r = 0; r < count; ++r) Store8(rows[r] + p, a[r]);
    }
    return p;
  }
};

}  // namespace

void HorizontalGroupsAvx2(const Bitmap& source, Intermediate& mid, const GroupTable& table, GroupBuffers& buffers,
                          int group0, int group1) {
  HorizontalGroups<Avx2>(source, mid, table, buffers, group0, group1);
}

void VerticalAvx2(const Intermediate& mid, const RowsOut& dest, const ContributorTable& table, int r0, int r1) {
  Vertical<Avx2>(mid, dest, table, r0, r1);
}

}  // namespace dravonel::resample

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // DRAVONEL_HAVE_X86
