#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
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

  // Small pictures are not worth a thread.
  const double work = static_cast<double>(destWidth) * (sourceHeight + destHeight) * 3;
  const int threads = work < 262144.0 ? 1 : (options.threads > 0 ? options.threads : ImagingThreadCount());
  const ResampleCode code = ResampleCodeFor(options.code);

  // With a slow kernel (Lanczos3 calls sin twice per weight) the tables are
  // a noticeable serial share: the two axes are built side by side.
  const float xscale = AxisScale(sourceWidth, destWidth);
  const float yscale = AxisScale(sourceHeight, destHeight);
  std::future<ContributorTable> rowsLater;
  if (threads > 1) {
    try {
      rowsLater = std::async(std::launch::async,
                             [&] { return BuildContributors(sourceHeight, destHeight, yscale, kernel); });
    } catch (const std::system_error&) {
      // No thread to be had: built below on this one.
    }
  }
  const ContributorTable columns = BuildContributors(sourceWidth, destWidth, xscale, kernel);
  const ContributorTable rows =
      rowsLater.valid() ? rowsLater.get() : BuildContributors(sourceHeight, destHeight, yscale, kernel);

  if (options.keepAlpha && src->layout() == PixelLayout::Bits32) {
    // Four floats per intermediate pixel.
    if (uint64_t{static_cast<uint32_t>(destWidth)} * static_cast<uint32_t>(sourceHeight) * 16 > kMaxBitmapBytes) {
      throw BitmapTooLarge();
    }
    Bitmap fresh(destWidth, destHeight, PixelLayout::Bits32, Bitmap::Fill::Uninitialized);
    fresh.setHasAlpha(true);
    fresh.setTransparent(destination.transparent(), destination.transparentColour());
    ResampleWithAlpha(*src, fresh, columns, rows, threads);
    destination = std::move(fresh);
    return;
  }

  Intermediate mid;
  mid.width = destWidth;
  mid.height = sourceHeight;
  const size_t midRowBytes = static_cast<size_t>(destWidth) * 3;
  mid.stride = (midRowBytes + kVerticalBlock - 1) / kVerticalBlock * kVerticalBlock;
  mid.data = std::make_unique_for_overwrite<uint8_t[]>(mid.stride * static_cast<size_t>(sourceHeight));
  if (mid.stride > midRowBytes) {
    for (int y = 0; y < sourceHeight; ++y) std::memset(mid.row(y) + midRowBytes, 0, mid.stride - midRowBytes);
  }

  ConvertLayout(*src, PixelLayout::Bits24);
  if (destination.layout() != PixelLayout::Bits24) {
    Bitmap fresh(destWidth, destHeight, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    fresh.setTransparent(destination.transparent(), destination.transparentColour());
    destination = std::move(fresh);
  }

  bool horizontalDone = false;
#ifdef DRAVONEL_HAVE_X86
  if (code != ResampleCode::Scalar) {
    const int lanes = code == ResampleCode::Avx512 ? kAvx512Lanes : kAvx2Lanes;
    const size_t columnFloats = static_cast<size_t>(sourceWidth) * 3 * lanes;
    const size_t resultBytes = static_cast<size_t>(destWidth) * 3 * lanes;
    if (columnFloats * sizeof(float) <= kMaxGroupBufferBytes && resultBytes <= kMaxGroupBufferBytes) {
      const int groups = (sourceHeight + lanes - 1) / lanes;
      const GroupTable table = MakeGroupTable(columns, lanes);
      std::vector<GroupBuffers> buffers;
      const int parts = ParallelRangeCount(groups, threads);
      buffers.reserve(static_cast<size_t>(parts));
      for (int part = 0; part < parts; ++part) buffers.emplace_back(columnFloats, resultBytes);
      ParallelRanges(groups, threads, [&](int part, int begin, int end) {
        GroupBuffers& own = buffers[static_cast<size_t>(part)];
        if (code == ResampleCode::Avx512) {
          HorizontalGroupsAvx512(*src, mid, table, own, begin, end);
        } else {
          HorizontalGroupsAvx2(*src, mid, table, own, begin, end);
        }
      });
      horizontalDone = true;
    }
  }
#endif
  if (!horizontalDone) {
    ParallelRanges(sourceHeight, threads,
                   [&](int, int begin, int end) { HorizontalScalar(*src, mid, columns, begin, end); });
  }

  ParallelRanges(destHeight, threads, [&](int, int begin, int end) {
#ifdef DRAVONEL_HAVE_X86
    if (code == ResampleCode::Avx512) return VerticalAvx512(mid, destination, rows, begin, end);
    if (code == ResampleCode::Avx2) return VerticalAvx2(mid, destination, rows, begin, end);
#endif
    VerticalScalar(mid, destination, rows, begin, end);
  });
}

}  // namespace dravonel
