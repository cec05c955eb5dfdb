#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "imaging/Parallel.h"
#include "imaging/ResampleRows.h"
#include "platform/ImageError.h"

// Contraction would fuse products the weights round on their own.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace dravonel {

using namespace resample;

namespace {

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

ResampleCode BestResampleCode() {
#ifdef DRAVONEL_HAVE_X86
  static const ResampleCode best = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return ResampleCode::Scalar;
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512 ? ResampleCode::Avx512 : ResampleCode::Avx2;
  }();
  return best;
#else
  return ResampleCode::Scalar;
#endif
}

}  // namespace

ResampleCode ResampleCodeFor(ResampleCode wanted) {
  const ResampleCode best = BestResampleCode();
  if (wanted == ResampleCode::Best) return best;
  return static_cast<int>(wanted) < static_cast<int>(best) ? wanted : best;
}

namespace {

// Source rows a band holds by default: about this many bytes of them.
constexpr size_t kBandBytes = size_t{4} << 20;

void CheckSides(int sourceWidth, int sourceHeight, int destWidth, int destHeight) {
  if (sourceWidth < 1 || sourceHeight < 1) throw ImageError("Source bitmap too small");
  if (destWidth < 1 || destHeight < 1) throw ImageError("Destination bitmap too small");
  // Aligning the centres of first and last pixels leaves no scale for a side
  // of 1 pixel drawn from a longer one.
  if ((destWidth == 1 && sourceWidth > 1) || (destHeight == 1 && sourceHeight > 1)) {
    throw ImageError("Cannot scale a side of several pixels to 1 pixel");
  }
}

int64_t RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

}  // namespace

void CheckResampleSizes(int sourceWidth, int sourceHeight, int destWidth, int destHeight, bool alpha) {
  CheckSides(sourceWidth, sourceHeight, destWidth, destHeight);
  if (!Bitmap::SizeFits(destWidth, sourceHeight, PixelLayout::Bits24)) throw BitmapTooLarge();
  // Four floats per intermediate pixel.
  if (alpha &&
      uint64_t{static_cast<uint32_t>(destWidth)} * static_cast<uint32_t>(sourceHeight) * 16 > kMaxBitmapBytes) {
    throw BitmapTooLarge();
  }
}

struct BandResampler::State {
  int sourceWidth = 0, sourceHeight = 0, destWidth = 0, destHeight = 0;
  bool alpha = false;
  int threads = 1;
  ResampleCode code = ResampleCode::Scalar;
  int band = 0;  // source rows a band holds
  // Intermediate rows kept: source row y sits in slot y % ring.  A multiple
  // of the band, so that a band's rows are consecutive slots, or the whole
  // source height (no slot is reused).
  int ring = 0;
  ContributorTable columns;
  ContributorTable rows;            // source rows named by their slots
  std::vector<int32_t> lastSource;  // per destination row: the last source row it reads (-1: none)
  int taken = 0, made = 0;

  // The colour path.
  size_t midStride = 0;
  std::unique_ptr<uint8_t[]> mid;
#ifdef DRAVONEL_HAVE_X86
  int lanes = 0;  // rows of a group of the vector horizontal pass; 0: scalar rows
  GroupTable groupTable{};
  std::vector<GroupBuffers> buffers;
#endif
  // The alpha path.
  size_t alphaStride = 0;
  std::unique_ptr<float[]> alphaMid;

  Intermediate Ring() { return Intermediate{destWidth, ring, midStride, mid.get()}; }
  AlphaIntermediate AlphaRing() { return AlphaIntermediate{destWidth, alphaStride, alphaMid.get()}; }
  int SlotOf(int y) const { return ring >= sourceHeight ? y : y % ring; }
};

BandResampler::BandResampler(int sourceWidth, int sourceHeight, PixelLayout sourceLayout, int destWidth,
                             int destHeight, const Kernel& kernel, const ResampleOptions& options, int bandRows)
    : state_(std::make_unique<State>()) {
  CheckSides(sourceWidth, sourceHeight, destWidth, destHeight);
  State& s = *state_;
  s.sourceWidth = sourceWidth;
  s.sourceHeight = sourceHeight;
  s.destWidth = destWidth;
  s.destHeight = destHeight;
  s.alpha = options.keepAlpha && sourceLayout == PixelLayout::Bits32;

  // Small pictures are not worth a thread.
  const double work = static_cast<double>(destWidth) * (sourceHeight + destHeight) * 3;
  s.threads = work < 262144.0 ? 1 : (options.threads > 0 ? options.threads : ImagingThreadCount());
  s.code = ResampleCodeFor(options.code);

  // With a slow kernel (Lanczos3 calls sin twice per weight) the tables are
  // a noticeable serial share: the two axes are built side by side.
  const float xscale = AxisScale(sourceWidth, destWidth);
  const float yscale = AxisScale(sourceHeight, destHeight);
  std::future<ContributorTable> rowsLater;
  if (s.threads > 1) {
    try {
      rowsLater = std::async(std::launch::async,
                             [&] { return BuildContributors(sourceHeight, destHeight, yscale, kernel); });
    } catch (const std::system_error&) {
      // No thread to be had: built below on this one.
    }
  }
  s.columns = BuildContributors(sourceWidth, destWidth, xscale, kernel);
  s.rows = rowsLater.valid() ? rowsLater.get() : BuildContributors(sourceHeight, destHeight, yscale, kernel);
  if (s.alpha) {
    s.columns = AlphaWeights(std::move(s.columns));
    s.rows = AlphaWeights(std::move(s.rows));
  }

  if (bandRows <= 0) {
    const size_t rowBytes = static_cast<size_t>(sourceWidth) * (s.alpha ? 4 : 3);
    bandRows = static_cast<int>(std::clamp<size_t>(kBandBytes / rowBytes / 16 * 16, 16, 512));
  }
  s.band = std::min(bandRows, sourceHeight);

  // Destination row r is made once the band holding its last source row is
  // in (and every row before it is made); the ring must still hold its first
  // source row then.
  s.lastSource.assign(static_cast<size_t>(destHeight), -1);
  int64_t keep = s.band;
  int64_t reach = -1;
  for (int r = 0; r < destHeight; ++r) {
    const int32_t first = s.rows.start[static_cast<size_t>(r)];
    const int32_t last = s.rows.start[static_cast<size_t>(r) + 1];
    if (first == last) continue;
    const auto [low, high] = std::minmax_element(s.rows.index.begin() + first, s.rows.index.begin() + last);
    s.lastSource[static_cast<size_t>(r)] = *high;
    reach = std::max<int64_t>(reach, *high);
    const int64_t takenThen = std::min<int64_t>(RoundUp(reach + 1, s.band), sourceHeight);
    keep = std::max<int64_t>(keep, takenThen - *low);
  }
  const int64_t ring = RoundUp(keep, s.band);
  s.ring = ring >= sourceHeight ? sourceHeight : static_cast<int>(ring);
  if (s.ring < sourceHeight) {
    for (int32_t& index : s.rows.index) index %= s.ring;
  }

  if (s.alpha) {
    if (uint64_t{static_cast<uint32_t>(destWidth)} * static_cast<uint32_t>(s.ring) * 16 > kMaxBitmapBytes) {
      throw BitmapTooLarge();
    }
    s.alphaStride = static_cast<size_t>(destWidth) * 4;
    s.alphaMid = std::make_unique_for_overwrite<float[]>(s.alphaStride * static_cast<size_t>(s.ring));
    return;
  }

  if (!Bitmap::SizeFits(destWidth, s.ring, PixelLayout::Bits24)) throw BitmapTooLarge();
  const size_t midRowBytes = static_cast<size_t>(destWidth) * 3;
  s.midStride = (midRowBytes + kVerticalBlock - 1) / kVerticalBlock * kVerticalBlock;
  s.mid = std::make_unique_for_overwrite<uint8_t[]>(s.midStride * static_cast<size_t>(s.ring));
  if (s.midStride > midRowBytes) {
    Intermediate ring = s.Ring();
    for (int y = 0; y < s.ring; ++y) std::memset(ring.row(y) + midRowBytes, 0, s.midStride - midRowBytes);
  }

#ifdef DRAVONEL_HAVE_X86
  if (s.code != ResampleCode::Scalar) {
    const int lanes = s.code == ResampleCode::Avx512 ? kAvx512Lanes : kAvx2Lanes;
    const size_t columnFloats = static_cast<size_t>(sourceWidth) * 3 * lanes;
    const size_t resultBytes = static_cast<size_t>(destWidth) * 3 * lanes;
    if (columnFloats * sizeof(float) <= kMaxGroupBufferBytes && resultBytes <= kMaxGroupBufferBytes) {
      s.lanes = lanes;
      s.groupTable = MakeGroupTable(s.columns, lanes);
      const int parts = ParallelRangeCount((s.band + lanes - 1) / lanes, s.threads);
      s.buffers.reserve(static_cast<size_t>(parts));
      for (int part = 0; part < parts; ++part) s.buffers.emplace_back(columnFloats, resultBytes);
    }
  }
#endif
}

BandResampler::~BandResampler() = default;

bool BandResampler::keepsAlpha() const { return state_->alpha; }
int BandResampler::bandRows() const { return state_->band; }
int BandResampler::rowsTaken() const { return state_->taken; }
int BandResampler::rowsMade() const { return state_->made; }
int BandResampler::rowsKept() const { return state_->ring; }

void BandResampler::Push(Bitmap& band, Bitmap& destination) {
  State& s = *state_;
  const int count = band.height();
  if (band.width() != s.sourceWidth || count < 1 || count != std::min(s.band, s.sourceHeight - s.taken)) {
    throw std::invalid_argument("A band must hold the next rows of the source");
  }
  const PixelLayout layout = s.alpha ? PixelLayout::Bits32 : PixelLayout::Bits24;
  if (destination.width() != s.destWidth || destination.height() != s.destHeight || destination.layout() != layout) {
    throw std::invalid_argument("The destination must have the resampler's size and layout");
  }
  if (s.alpha && band.layout() != PixelLayout::Bits32) throw std::invalid_argument("A band must keep its alpha");
  const int threads = s.threads;
  const size_t slot = static_cast<size_t>(s.SlotOf(s.taken));

  if (s.alpha) {
    AlphaIntermediate view = s.AlphaRing();
    view.base += slot * view.stride;
    ParallelRanges(count, threads,
                   [&](int, int begin, int end) { AlphaHorizontal(band, view, s.columns, begin, end); });
  } else {
    ConvertLayout(band, PixelLayout::Bits24);
    Intermediate view = s.Ring();
    view.base += slot * view.stride;
    view.height = count;
    bool horizontalDone = false;
#ifdef DRAVONEL_HAVE_X86
    if (s.lanes > 0) {
      const int groups = (count + s.lanes - 1) / s.lanes;
      ParallelRanges(groups, threads, [&](int part, int begin, int end) {
        GroupBuffers& own = s.buffers[static_cast<size_t>(part)];
        if (s.code == ResampleCode::Avx512) {
          HorizontalGroupsAvx512(band, view, s.groupTable, own, begin, end);
        } else {
          HorizontalGroupsAvx2(band, view, s.groupTable, own, begin, end);
        }
      });
      horizontalDone = true;
    }
#endif
    if (!horizontalDone) {
      ParallelRanges(count, threads,
                     [&](int, int begin, int end) { HorizontalScalar(band, view, s.columns, begin, end); });
    }
  }
  s.taken += count;

  int end = s.made;
  while (end < s.destHeight && s.lastSource[static_cast<size_t>(end)] < s.taken) ++end;
  const int first = s.made;
  if (end == first) return;
  if (s.alpha) {
    const AlphaIntermediate ring = s.AlphaRing();
    ParallelRanges(end - first, threads, [&](int, int begin, int stop) {
      AlphaVertical(ring, destination, s.rows, first + begin, first + stop);
    });
  } else {
    const Intermediate ring = s.Ring();
    const ResampleCode code = s.code;
    ParallelRanges(end - first, threads, [&](int, int begin, int stop) {
      const int r0 = first + begin, r1 = first + stop;
#ifdef DRAVONEL_HAVE_X86
      if (code == ResampleCode::Avx512) return VerticalAvx512(ring, destination, s.rows, r0, r1);
      if (code == ResampleCode::Avx2) return VerticalAvx2(ring, destination, s.rows, r0, r1);
#endif
      VerticalScalar(ring, destination, s.rows, r0, r1);
    });
  }
  s.made = end;
}

void ResampleImage(Bitmap& source, Bitmap& destination, const Kernel& kernel, const ResampleOptions& options) {
  const int sourceWidth = source.width();
  const int sourceHeight = source.height();
  const int destWidth = destination.width();
  const int destHeight = destination.height();
  const bool alpha = options.keepAlpha && source.layout() == PixelLayout::Bits32;
  CheckResampleSizes(sourceWidth, sourceHeight, destWidth, destHeight, alpha);

  Bitmap aliasCopy;
  Bitmap* src = &source;
  if (&source == &destination) {
    aliasCopy = source;
    src = &aliasCopy;
  }

  // The whole source is one band: the intermediate picture is kept whole.
  BandResampler resampler(sourceWidth, sourceHeight, src->layout(), destWidth, destHeight, kernel, options,
                          sourceHeight);
  if (resampler.keepsAlpha()) {
    Bitmap fresh(destWidth, destHeight, PixelLayout::Bits32, Bitmap::Fill::Uninitialized);
    fresh.setHasAlpha(true);
    fresh.setTransparent(destination.transparent(), destination.transparentColour());
    resampler.Push(*src, fresh);
    destination = std::move(fresh);
    return;
  }

  ConvertLayout(*src, PixelLayout::Bits24);
  if (destination.layout() != PixelLayout::Bits24) {
    Bitmap fresh(destWidth, destHeight, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    fresh.setTransparent(destination.transparent(), destination.transparentColour());
    destination = std::move(fresh);
  }
  resampler.Push(*src, destination);
}

}  // namespace dravonel
