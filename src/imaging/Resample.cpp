#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/Parallel.h"
#include "platform/ImageError.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DRAVONEL_HAVE_X86 1
#endif

// Contraction would fuse products the weights round on their own.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace dravonel {

namespace {

// One list per destination column (or row): entries [start[i], start[i + 1])
// of index/weight, in increasing window position.
struct ContributorTable {
  std::vector<int32_t> start;
  std::vector<int32_t> index;
  std::vector<float> weight;

  int count(int i) const { return start[i + 1] - start[i]; }
};

// Pixel centres of the first and last pixels line up.
float AxisScale(int sourceSize, int destSize) {
  if (sourceSize == 1) return static_cast<float>(static_cast<double>(destSize) / sourceSize);
  return static_cast<float>(static_cast<double>(destSize - 1) / (sourceSize - 1));
}

int32_t Reflect(int64_t j, int size) {
  if (j < 0) {
    j = -j;
  } else if (j >= size) {
    j = 2 * static_cast<int64_t>(size) - 1 - j;
  }
  // A window wider than the source (sides of 1 to 3 pixels, or a strong
  // reduction to 2 or 3 pixels) can still point outside after one
  // reflection: such an index takes the nearest edge pixel.
  return static_cast<int32_t>(std::clamp<int64_t>(j, 0, size - 1));
}

ContributorTable BuildContributors(int sourceSize, int destSize, float scale, const Kernel& kernel) {
  ContributorTable table;
  table.start.reserve(static_cast<size_t>(destSize) + 1);
  table.start.push_back(0);
  const bool shrinking = scale < 1.0f;
  const float halfWidth = shrinking ? static_cast<float>(kernel.support / static_cast<double>(scale)) : kernel.support;
  const float stretch = shrinking ? static_cast<float>(1.0 / static_cast<double>(scale)) : 1.0f;
  const size_t perList = static_cast<size_t>(2.0 * halfWidth + 3.0);
  // A table this large would mean a source far wider than any bitmap holds.
  if (static_cast<double>(perList) * destSize > 0x7fffffff) throw BitmapTooLarge();
  table.index.reserve(perList * static_cast<size_t>(destSize));
  table.weight.reserve(perList * static_cast<size_t>(destSize));
  for (int i = 0; i < destSize; ++i) {
    const double centre = static_cast<float>(i / static_cast<double>(scale));
    const int64_t left = static_cast<int64_t>(std::floor(centre - halfWidth));
    const int64_t right = static_cast<int64_t>(std::ceil(centre + halfWidth));
    for (int64_t j = left; j <= right; ++j) {
      float weight;
      if (shrinking) {
        const float x = static_cast<float>((centre - static_cast<double>(j)) / stretch);
        weight = static_cast<float>(static_cast<double>(kernel.function(x)) / stretch);
      } else {
        weight = kernel.function(static_cast<float>(centre - static_cast<double>(j)));
      }
      if (weight == 0.0f) continue;
      table.index.push_back(Reflect(j, sourceSize));
      table.weight.push_back(weight);
    }
    table.start.push_back(static_cast<int32_t>(table.index.size()));
  }
  return table;
}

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

// The intermediate picture: 24-bit rows padded with zeros to a multiple of
// 64 bytes so the vertical pass can read whole blocks.
struct Intermediate {
  int width = 0;
  int height = 0;
  size_t stride = 0;
  std::unique_ptr<uint8_t[]> data;
  uint8_t* row(int y) { return data.get() + static_cast<size_t>(y) * stride; }
  const uint8_t* row(int y) const { return data.get() + static_cast<size_t>(y) * stride; }
};

// ---------------------------------------------------------------------------
// Scalar code.  Every channel sum is fmaf(weight, value, sum) in list order,
// which the vector code reproduces exactly.

void HorizontalScalar(const Bitmap& source, Intermediate& mid, const ContributorTable& table, int y0, int y1) {
  const int destWidth = mid.width;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* in = source.row(y);
    uint8_t* out = mid.row(y);
    for (int i = 0; i < destWidth; ++i) {
      float b = 0.0f, g = 0.0f, r = 0.0f;
      for (int k = table.start[i]; k < table.start[i + 1]; ++k) {
        const uint8_t* p = in + static_cast<size_t>(table.index[k]) * 3;
        const float w = table.weight[k];
        b = std::fmaf(w, static_cast<float>(p[0]), b);
        g = std::fmaf(w, static_cast<float>(p[1]), g);
        r = std::fmaf(w, static_cast<float>(p[2]), r);
      }
      out[3 * i] = ClampRound(b);
      out[3 * i + 1] = ClampRound(g);
      out[3 * i + 2] = ClampRound(r);
    }
  }
}

void VerticalScalar(const Intermediate& mid, Bitmap& dest, const ContributorTable& table, int r0, int r1) {
  const size_t rowBytes = static_cast<size_t>(mid.width) * 3;
  for (int r = r0; r < r1; ++r) {
    uint8_t* out = dest.row(r);
    const int first = table.start[r];
    const int last = table.start[r + 1];
    for (size_t x = 0; x < rowBytes; ++x) {
      float acc = 0.0f;
      for (int k = first; k < last; ++k) {
        acc = std::fmaf(table.weight[k], static_cast<float>(mid.row(table.index[k])[x]), acc);
      }
      out[x] = ClampRound(acc);
    }
  }
}

// ---------------------------------------------------------------------------
// AVX2/FMA code.  The horizontal pass works on groups of 8 source rows: it
// transposes them so that the 8 values of one byte position sit in one
// vector (as floats), accumulates 8 rows per instruction, and transposes the
// results back.  The vertical pass accumulates 64 consecutive bytes of a row
// at a time.

#ifdef DRAVONEL_HAVE_X86

constexpr int kGroupRows = 8;
// Per-thread buffers of the horizontal pass are kept below this; wider
// pictures take the scalar pass.
constexpr size_t kMaxGroupBufferBytes = size_t{32} << 20;

#define DRAVONEL_AVX2 __attribute__((target("avx2,fma")))

// Transposes 8 vectors of 8 bytes (low halves of a[0..7]) in place: afterwards
// the low 8 bytes of a[j] are byte j of the inputs 0..7.
DRAVONEL_AVX2 inline void Transpose8x8(__m128i a[8]) {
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

DRAVONEL_AVX2 inline __m256 BytesToFloats(__m128i bytes) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
}

// Clamps to 0..255, rounds half to even and narrows 8 lanes to 8 bytes.
DRAVONEL_AVX2 inline __m128i FloatsToBytes(__m256 acc) {
  const __m256 clamped = _mm256_min_ps(_mm256_max_ps(acc, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  const __m256i whole = _mm256_cvttps_epi32(_mm256_round_ps(clamped, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
  return _mm_packus_epi16(words, words);
}

struct GroupBuffers {
  std::unique_ptr<float[]> storage;
  float* columns = nullptr;            // [byte position][row of group], 32-byte aligned
  std::unique_ptr<uint8_t[]> results;  // [destination byte position][row of group]

  GroupBuffers(size_t columnFloats, size_t resultBytes)
      : storage(std::make_unique_for_overwrite<float[]>(columnFloats + 8)),
        results(std::make_unique_for_overwrite<uint8_t[]>(resultBytes)) {
    const auto address = reinterpret_cast<uintptr_t>(storage.get());
    columns = storage.get() + ((32 - address % 32) % 32) / sizeof(float);
  }
};

DRAVONEL_AVX2 void HorizontalGroupsAvx2(const Bitmap& source, Intermediate& mid, const ContributorTable& table,
                                        GroupBuffers& buffers, int group0, int group1) {
  const int sourceHeight = source.height();
  const size_t inBytes = static_cast<size_t>(source.width()) * 3;
  const size_t outBytes = static_cast<size_t>(mid.width) * 3;
  const int destWidth = mid.width;
  float* columns = buffers.columns;
  uint8_t* results = buffers.results.get();
  const int32_t* start = table.start.data();
  const int32_t* index = table.index.data();
  const float* weight = table.weight.data();

  for (int group = group0; group < group1; ++group) {
    const int y0 = group * kGroupRows;
    const uint8_t* rows[kGroupRows];
    for (int r = 0; r < kGroupRows; ++r) rows[r] = source.row(std::min(y0 + r, sourceHeight - 1));

    // Rows to columns of floats.
    size_t p = 0;
    for (; p + 8 <= inBytes; p += 8) {
      __m128i a[8];
      for (int r = 0; r < 8; ++r) a[r] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[r] + p));
      Transpose8x8(a);
      for (int j = 0; j < 8; ++j) _mm256_store_ps(columns + (p + j) * 8, BytesToFloats(a[j]));
    }
    for (; p < inBytes; ++p) {
      for (int r = 0; r < 8; ++r) columns[p * 8 + r] = rows[r][p];
    }

    // Accumulate, four destination columns side by side so that twelve
    // independent sums keep the FMA units busy.
    int i = 0;
    for (; i + 4 <= destWidth; i += 4) {
      __m256 acc[4][3];
      for (auto& column : acc) {
        for (auto& channel : column) channel = _mm256_setzero_ps();
      }
      const int n0 = start[i + 1] - start[i];
      const int n1 = start[i + 2] - start[i + 1];
      const int n2 = start[i + 3] - start[i + 2];
      const int n3 = start[i + 4] - start[i + 3];
      const int common = std::min(std::min(n0, n1), std::min(n2, n3));
      for (int k = 0; k < common; ++k) {
        for (int c = 0; c < 4; ++c) {
          const int e = start[i + c] + k;
          const float* base = columns + static_cast<size_t>(index[e]) * 24;
          const __m256 w = _mm256_set1_ps(weight[e]);
          acc[c][0] = _mm256_fmadd_ps(w, _mm256_load_ps(base), acc[c][0]);
          acc[c][1] = _mm256_fmadd_ps(w, _mm256_load_ps(base + 8), acc[c][1]);
          acc[c][2] = _mm256_fmadd_ps(w, _mm256_load_ps(base + 16), acc[c][2]);
        }
      }
      for (int c = 0; c < 4; ++c) {
        for (int e = start[i + c] + common; e < start[i + c + 1]; ++e) {
          const float* base = columns + static_cast<size_t>(index[e]) * 24;
          const __m256 w = _mm256_set1_ps(weight[e]);
          acc[c][0] = _mm256_fmadd_ps(w, _mm256_load_ps(base), acc[c][0]);
          acc[c][1] = _mm256_fmadd_ps(w, _mm256_load_ps(base + 8), acc[c][1]);
          acc[c][2] = _mm256_fmadd_ps(w, _mm256_load_ps(base + 16), acc[c][2]);
        }
        uint8_t* out = results + static_cast<size_t>(i + c) * 24;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), FloatsToBytes(acc[c][0]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), FloatsToBytes(acc[c][1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), FloatsToBytes(acc[c][2]));
      }
    }
    for (; i < destWidth; ++i) {
      __m256 b = _mm256_setzero_ps(), g = _mm256_setzero_ps(), r = _mm256_setzero_ps();
      for (int e = start[i]; e < start[i + 1]; ++e) {
        const float* base = columns + static_cast<size_t>(index[e]) * 24;
        const __m256 w = _mm256_set1_ps(weight[e]);
        b = _mm256_fmadd_ps(w, _mm256_load_ps(base), b);
        g = _mm256_fmadd_ps(w, _mm256_load_ps(base + 8), g);
        r = _mm256_fmadd_ps(w, _mm256_load_ps(base + 16), r);
      }
      uint8_t* out = results + static_cast<size_t>(i) * 24;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), FloatsToBytes(b));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), FloatsToBytes(g));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), FloatsToBytes(r));
    }

    // Columns of results back to rows.
    const int groupRows = std::min(kGroupRows, sourceHeight - y0);
    uint8_t* outRows[kGroupRows];
    for (int r = 0; r < groupRows; ++r) outRows[r] = mid.row(y0 + r);
    p = 0;
    for (; p + 8 <= outBytes; p += 8) {
      __m128i a[8];
      for (int j = 0; j < 8; ++j) a[j] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(results + (p + j) * 8));
      Transpose8x8(a);
      for (int r = 0; r < groupRows; ++r) _mm_storel_epi64(reinterpret_cast<__m128i*>(outRows[r] + p), a[r]);
    }
    for (; p < outBytes; ++p) {
      for (int r = 0; r < groupRows; ++r) outRows[r][p] = results[p * 8 + r];
    }
  }
}

DRAVONEL_AVX2 void VerticalAvx2(const Intermediate& mid, Bitmap& dest, const ContributorTable& table, int r0,
                                int r1) {
  const size_t rowBytes = static_cast<size_t>(mid.width) * 3;
  alignas(32) uint8_t tail[64];
  for (int r = r0; r < r1; ++r) {
    uint8_t* out = dest.row(r);
    const int first = table.start[r];
    const int last = table.start[r + 1];
    // mid's rows are padded to whole 64-byte blocks, so the last block may be
    // read whole; only its valid bytes are written.
    for (size_t x = 0; x < rowBytes; x += 64) {
      __m256 acc[8];
      for (auto& a : acc) a = _mm256_setzero_ps();
      for (int k = first; k < last; ++k) {
        const uint8_t* in = mid.row(table.index[k]) + x;
        const __m256 w = _mm256_set1_ps(table.weight[k]);
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
        const __m128i part[8] = {
            _mm256_castsi256_si128(lo),
            _mm_srli_si128(_mm256_castsi256_si128(lo), 8),
            _mm256_extracti128_si256(lo, 1),
            _mm_srli_si128(_mm256_extracti128_si256(lo, 1), 8),
            _mm256_castsi256_si128(hi),
            _mm_srli_si128(_mm256_castsi256_si128(hi), 8),
            _mm256_extracti128_si256(hi, 1),
            _mm_srli_si128(_mm256_extracti128_si256(hi, 1), 8),
        };
        for (int j = 0; j < 8; ++j) acc[j] = _mm256_fmadd_ps(w, BytesToFloats(part[j]), acc[j]);
      }
      uint8_t* target = x + 64 <= rowBytes ? out + x : tail;
      for (int j = 0; j < 8; ++j) _mm_storel_epi64(reinterpret_cast<__m128i*>(target + 8 * j), FloatsToBytes(acc[j]));
      if (target == tail) std::memcpy(out + x, tail, rowBytes - x);
    }
  }
}

bool CpuHasAvx2Fma() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return has;
}

#endif  // DRAVONEL_HAVE_X86

}  // namespace

bool ResampleVectorPathAvailable() {
#ifdef DRAVONEL_HAVE_X86
  return CpuHasAvx2Fma();
#else
  return false;
#endif
}

void ResampleImage(Bitmap& source, Bitmap& destination, const Kernel& kernel, const ResampleOptions& options) {
  const int sourceWidth = source.width();
  const int sourceHeight = source.height();
  const int destWidth = destination.width();
  const int destHeight = destination.height();
  if (sourceWidth < 1 || sourceHeight < 1) throw ImageError("Source bitmap too small");
  if (destWidth < 1 || destHeight < 1) throw ImageError("Destination bitmap too small");
  // Aligning the centres of first and last pixels leaves no scale for a side
  // of 1 pixel drawn from a longer one.
  if ((destWidth == 1 && sourceWidth > 1) || (destHeight == 1 && sourceHeight > 1)) {
    throw ImageError("Cannot scale a side of several pixels to 1 pixel");
  }
  if (!Bitmap::SizeFits(destWidth, sourceHeight, PixelLayout::Bits24)) throw BitmapTooLarge();

  Bitmap aliasCopy;
  Bitmap* src = &source;
  if (&source == &destination) {
    aliasCopy = source;
    src = &aliasCopy;
  }

  const float xscale = AxisScale(sourceWidth, destWidth);
  const float yscale = AxisScale(sourceHeight, destHeight);
  const ContributorTable columns = BuildContributors(sourceWidth, destWidth, xscale, kernel);
  const ContributorTable rows = BuildContributors(sourceHeight, destHeight, yscale, kernel);

  Intermediate mid;
  mid.width = destWidth;
  mid.height = sourceHeight;
  mid.stride = (static_cast<size_t>(destWidth) * 3 + 63) / 64 * 64;
  mid.data = std::make_unique_for_overwrite<uint8_t[]>(mid.stride * static_cast<size_t>(sourceHeight));
  const size_t midRowBytes = static_cast<size_t>(destWidth) * 3;
  if (mid.stride > midRowBytes) {
    for (int y = 0; y < sourceHeight; ++y) std::memset(mid.row(y) + midRowBytes, 0, mid.stride - midRowBytes);
  }

  ConvertLayout(*src, PixelLayout::Bits24);
  if (destination.layout() != PixelLayout::Bits24) {
    Bitmap fresh(destWidth, destHeight, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    fresh.setTransparent(destination.transparent(), destination.transparentColor());
    destination = std::move(fresh);
  }

  // Small pictures are not worth a thread.
  const double work = static_cast<double>(destWidth) * (sourceHeight + destHeight) * 3;
  const int threads = work < 262144.0 ? 1 : (options.threads > 0 ? options.threads : ImagingThreadCount());

  bool vector = false;
#ifdef DRAVONEL_HAVE_X86
  vector = options.allowVector && CpuHasAvx2Fma();
#endif

  bool horizontalDone = false;
#ifdef DRAVONEL_HAVE_X86
  const size_t columnBytes = static_cast<size_t>(sourceWidth) * 3 * kGroupRows * sizeof(float);
  const size_t resultBytes = static_cast<size_t>(destWidth) * 3 * kGroupRows;
  if (vector && columnBytes <= kMaxGroupBufferBytes && resultBytes <= kMaxGroupBufferBytes) {
    const int groups = (sourceHeight + kGroupRows - 1) / kGroupRows;
    std::vector<GroupBuffers> buffers;
    const int parts = ParallelRangeCount(groups, threads);
    buffers.reserve(static_cast<size_t>(parts));
    for (int part = 0; part < parts; ++part) buffers.emplace_back(columnBytes / sizeof(float), resultBytes);
    ParallelRanges(groups, threads, [&](int part, int begin, int end) {
      HorizontalGroupsAvx2(*src, mid, columns, buffers[static_cast<size_t>(part)], begin, end);
    });
    horizontalDone = true;
  }
#endif
  if (!horizontalDone) {
    ParallelRanges(sourceHeight, threads,
                   [&](int, int begin, int end) { HorizontalScalar(*src, mid, columns, begin, end); });
  }

#ifdef DRAVONEL_HAVE_X86
  if (vector) {
    ParallelRanges(destHeight, threads, [&](int, int begin, int end) { VerticalAvx2(mid, destination, rows, begin, end); });
    return;
  }
#endif
  ParallelRanges(destHeight, threads, [&](int, int begin, int end) { VerticalScalar(mid, destination, rows, begin, end); });
}

}  // namespace dravonel
