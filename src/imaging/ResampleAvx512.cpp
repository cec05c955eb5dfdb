// The resampler's vector loops on AVX-512 (F and BW): 16 lanes.

#include "imaging/ResampleRows.h"

#ifdef DRAVONEL_HAVE_X86

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers trip this warning inside their own helpers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Everything defined from here on is compiled for AVX-512; the resampler
// calls it only on processors that have AVX-512 F and BW.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx2,fma")
#endif

#include "imaging/ResampleVector.h"

namespace dravonel::resample {
namespace {

struct Avx512 {
  static constexpr int kLanes = kAvx512Lanes;
  using Vec = __m512;

  static Vec Zero() { return _mm512_setzero_ps(); }
  static Vec Broadcast(const float* w) { return _mm512_set1_ps(*w); }
  static Vec Load(const float* p) { return _mm512_load_ps(p); }
  static Vec Fma(Vec w, Vec x, Vec acc) { return _mm512_fmadd_ps(w, x, acc); }
  static Vec Widen(__m128i bytes) { return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(bytes)); }
  static Vec LoadBytes(const uint8_t* p) { return Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  static void StoreBytes(uint8_t* p, Vec acc) {
    const __m512 clamped = _mm512_min_ps(_mm512_max_ps(acc, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
    const __m512i whole =
        _mm512_cvttps_epi32(_mm512_roundscale_ps(clamped, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(whole));
  }

  // 16 bytes of 16 rows at a time: z[r] holds rows r, r + 4, r + 8 and
  // r + 12 in its four 128-bit lanes; two rounds of unpacking leave in each
  // lane L the 4 bytes of rows 4L .. 4L + 3 for each position, and one
  // permutation per position gathers rows 0 .. 15 in order.
  static size_t GatherColumns(const uint8_t* const rows[kLanes], size_t inBytes, float* columns) {
    size_t p = 0;
    for (; p + 16 <= inBytes; p += 16) {
      __m512i z[4];
      for (int r = 0; r < 4; ++r) {
        const auto load = [&](int row) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[row] + p)); };
        __m512i v = _mm512_castsi128_si512(load(r));
        v = _mm512_inserti32x4(v, load(r + 4), 1);
        v = _mm512_inserti32x4(v, load(r + 8), 2);
        z[r] = _mm512_inserti32x4(v, load(r + 12), 3);
      }
      const __m512i lo01 = _mm512_unpacklo_epi8(z[0], z[1]);
      const __m512i hi01 = _mm512_unpackhi_epi8(z[0], z[1]);
      const __m512i lo23 = _mm512_unpacklo_epi8(z[2], z[3]);
      const __m512i hi23 = _mm512_unpackhi_epi8(z[2], z[3]);
      const __m512i quarter[4] = {_mm512_unpacklo_epi16(lo01, lo23), _mm512_unpackhi_epi16(lo01, lo23),
                                  _mm512_unpacklo_epi16(hi01, hi23), _mm512_unpackhi_epi16(hi01, hi23)};
      for (int t = 0; t < 4; ++t) {
        const __m512i pick = _mm512_setr_epi32(t, t + 4, t + 8, t + 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (int q = 0; q < 4; ++q) {
          const __m128i bytes = _mm512_castsi512_si128(_mm512_permutexvar_epi32(pick, quarter[q]));
          _mm512_store_ps(columns + (p + 4 * q + t) * kLanes, Widen(bytes));
        }
      }
    }
    return p;
  }

  // 8 bytes of the 16 rows at a time, as two 8 x 8 transposes.
  static size_t ScatterResults(const uint8_t* results, size_t outBytes, uint8_t* const rows[kLanes], int count) {
    size_t p = 0;
    for (; p + 8 <= outBytes; p += 8) {
      __m128i a[8], b[8];
      for (int j = 0; j < 8; ++j) {
        const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(results + (p + j) * kLanes));
        a[j] = both;
        b[j] = _mm_unpackhi_epi64(both, both);
      }
      Transpose8x8(a);
      Transpose8x8(b);
      for (int r = 0; r < Smaller(count, 8); ++r) Store8(rows[r] + p, a[r]);
      for (int r = 8; r < count; ++r) Store8(rows[r] + p, b[r - 8]);
    }
    return p;
  }
};

}  // namespace

void HorizontalGroupsAvx512(const Bitmap& source, Intermediate& mid, const GroupTable& table, GroupBuffers& buffers,
                            int group0, int group1) {
  HorizontalGroups<Avx512>(source, mid, table, buffers, group0, group1);
}

void VerticalAvx512(const Intermediate& mid, const RowsOut& dest, const ContributorTable& table, int r0, int r1) {
  Vertical<Avx512>(mid, dest, table, r0, r1);
}

}  // namespace dravonel::resample

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // DRAVONEL_HAVE_X86
