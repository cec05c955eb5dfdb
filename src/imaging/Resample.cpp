#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "imaging/FrameFit.h"
#include "imaging/Orientation.h"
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

// Source rows a band holds by default: about this many bytes of them, so
// that a band is still in the cache when a pass reads it again.
constexpr size_t kBandBytes = size_t{1} << 20;

// Whole groups of the vector loops, and not too many rows of a narrow picture.
int BandRowsFor(size_t rowBytes) {
  return static_cast<int>(std::clamp<size_t>(kBandBytes / rowBytes / 16 * 16, 16, 512));
}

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

// Small pictures are not worth a thread.
int ThreadsFor(int destWidth, int sourceHeight, int destHeight, int wanted) {
  const double work = static_cast<double>(destWidth) * (sourceHeight + destHeight) * 3;
  return work < 262144.0 ? 1 : (wanted > 0 ? wanted : ImagingThreadCount());
}

// The tables of both axes.  With a slow kernel (Lanczos3 calls sin twice per
// weight) they are a noticeable serial share: they are built side by side.
struct AxisTables {
  ContributorTable columns, rows;
};
AxisTables BuildTables(int sourceWidth, int sourceHeight, int destWidth, int destHeight, const Kernel& kernel,
                       int threads) {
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
  AxisTables tables;
  tables.columns = BuildContributors(sourceWidth, destWidth, xscale, kernel);
  tables.rows = rowsLater.valid() ? rowsLater.get() : BuildContributors(sourceHeight, destHeight, yscale, kernel);
  return tables;
}

// The ring of rows a pass down `sourceHeight` rows fed `band` rows at a time
// keeps for `table` (its lists made in order, each once the band holding its
// last row is in, and only after the lists before it): the ring's height, a
// multiple of the band or the whole source (no slot reused).  Fills
// lastSource (per list, the last row it reads, -1 for none) and turns the
// table's rows into their slots.
int PlanRing(ContributorTable& table, int sourceHeight, int band, std::vector<int32_t>& lastSource) {
  const size_t lists = table.start.size() - 1;
  lastSource.assign(lists, -1);
  // The ring must still hold a list's first row when its last comes in.
  int64_t keep = band;
  int64_t reach = -1;
  for (size_t r = 0; r < lists; ++r) {
    const int32_t first = table.start[r];
    const int32_t last = table.start[r + 1];
    if (first == last) continue;
    const auto [low, high] = std::minmax_element(table.index.begin() + first, table.index.begin() + last);
    lastSource[r] = *high;
    reach = std::max<int64_t>(reach, *high);
    const int64_t takenThen = std::min<int64_t>(RoundUp(reach + 1, band), sourceHeight);
    keep = std::max<int64_t>(keep, takenThen - *low);
  }
  const int64_t ring = RoundUp(keep, band);
  if (ring >= sourceHeight) return sourceHeight;
  for (int32_t& index : table.index) index %= static_cast<int32_t>(ring);
  return static_cast<int>(ring);
}

// The lists [made, end) that the rows taken so far complete.
int ListsReady(const std::vector<int32_t>& lastSource, int made, int taken) {
  int end = made;
  while (end < static_cast<int>(lastSource.size()) && lastSource[static_cast<size_t>(end)] < taken) ++end;
  return end;
}

// Padded rows of 24-bit pixels for a pass to read whole blocks from; the
// padding is zero.
std::unique_ptr<uint8_t[]> PaddedRows(int width, int rows, size_t& stride) {
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  stride = (rowBytes + kVerticalBlock - 1) / kVerticalBlock * kVerticalBlock;
  auto storage = std::make_unique_for_overwrite<uint8_t[]>(stride * static_cast<size_t>(rows));
  if (stride > rowBytes) {
    for (int y = 0; y < rows; ++y) std::memset(storage.get() + stride * y + rowBytes, 0, stride - rowBytes);
  }
  return storage;
}

// The colour path's pass along the rows, on the instruction set chosen:
// whole groups of rows on the vector loops when their buffers stay small,
// rows one by one on the scalar loop otherwise.
class RowPass {
 public:
  RowPass(const ContributorTable& table, int sourceWidth, int destWidth, int maxRows, ResampleCode code, int threads)
      : table_(&table), code_(code), threads_(threads) {
#ifdef DRAVONEL_HAVE_X86
    if (code == ResampleCode::Scalar) return;
    const int lanes = code == ResampleCode::Avx512 ? kAvx512Lanes : kAvx2Lanes;
    const size_t columnFloats = static_cast<size_t>(sourceWidth) * 3 * lanes;
    const size_t resultBytes = static_cast<size_t>(destWidth) * 3 * lanes;
    if (columnFloats * sizeof(float) > kMaxGroupBufferBytes || resultBytes > kMaxGroupBufferBytes) return;
    lanes_ = lanes;
    groupTable_ = MakeGroupTable(table, lanes);
    const int parts = ParallelRangeCount((maxRows + lanes - 1) / lanes, threads);
    buffers_.reserve(static_cast<size_t>(parts));
    for (int part = 0; part < parts; ++part) buffers_.emplace_back(columnFloats, resultBytes);
#else
    (void)sourceWidth, (void)destWidth, (void)maxRows;
#endif
  }

  // Rows [0, source.height()) of `source` (24-bit) to the same rows of `mid`.
  void Run(const Bitmap& source, Intermediate& mid) {
    const int count = source.height();
#ifdef DRAVONEL_HAVE_X86
    if (lanes_ > 0) {
      const int groups = (count + lanes_ - 1) / lanes_;
      ParallelRanges(groups, threads_, [&](int part, int begin, int end) {
        GroupBuffers& own = buffers_[static_cast<size_t>(part)];
        if (code_ == ResampleCode::Avx512) {
          HorizontalGroupsAvx512(source, mid, groupTable_, own, begin, end);
        } else {
          HorizontalGroupsAvx2(source, mid, groupTable_, own, begin, end);
        }
      });
      return;
    }
#endif
    ParallelRanges(count, threads_,
                   [&](int, int begin, int end) { HorizontalScalar(source, mid, *table_, begin, end); });
  }

 private:
  const ContributorTable* table_;
  ResampleCode code_;
  int threads_;
#ifdef DRAVONEL_HAVE_X86
  int lanes_ = 0;  // rows of a group of the vector loops; 0: scalar rows
  GroupTable groupTable_{};
  std::vector<GroupBuffers> buffers_;
#endif
};

// The colour path's pass down the rows for lists [r0, r1) of `table`.
void ColumnPass(ResampleCode code, const Intermediate& mid, const RowsOut& dest, const ContributorTable& table,
                int r0, int r1) {
#ifdef DRAVONEL_HAVE_X86
  if (code == ResampleCode::Avx512) return VerticalAvx512(mid, dest, table, r0, r1);
  if (code == ResampleCode::Avx2) return VerticalAvx2(mid, dest, table, r0, r1);
#else
  (void)code;
#endif
  VerticalScalar(mid, dest, table, r0, r1);
}

RowsOut RowsOf(Bitmap& picture) { return RowsOut{picture.row(0), static_cast<ptrdiff_t>(picture.stride())}; }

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
  // Intermediate rows kept: source row y sits in slot y % ring (PlanRing).
  int ring = 0;
  ContributorTable columns;
  ContributorTable rows;            // source rows named by their slots
  std::vector<int32_t> lastSource;  // per destination row: the last source row it reads (-1: none)
  int taken = 0, made = 0;
  // Destination rows are made bottom up (the source's rows mirrored).
  bool upwards = false;

  // The colour path.
  size_t midStride = 0;
  std::unique_ptr<uint8_t[]> mid;
  std::optional<RowPass> rowPass;
  // The alpha path.
  size_t alphaStride = 0;
  std::unique_ptr<float[]> alphaMid;

  Intermediate Ring() { return Intermediate{destWidth, ring, midStride, mid.get()}; }
  AlphaIntermediate AlphaRing() { return AlphaIntermediate{destWidth, alphaStride, alphaMid.get()}; }
  int SlotOf(int y) const { return ring >= sourceHeight ? y : y % ring; }
};

BandResampler::BandResampler(int sourceWidth, int sourceHeight, PixelLayout sourceLayout, int destWidth,
                             int destHeight, const Kernel& kernel, const ResampleOptions& options, int bandRows,
                             SourceMirror mirror)
    : state_(std::make_unique<State>()) {
  CheckSides(sourceWidth, sourceHeight, destWidth, destHeight);
  State& s = *state_;
  s.sourceWidth = sourceWidth;
  s.sourceHeight = sourceHeight;
  s.destWidth = destWidth;
  s.destHeight = destHeight;
  s.alpha = options.keepAlpha && sourceLayout == PixelLayout::Bits32;
  s.threads = ThreadsFor(destWidth, sourceHeight, destHeight, options.threads);
  s.code = ResampleCodeFor(options.code);

  AxisTables tables = BuildTables(sourceWidth, sourceHeight, destWidth, destHeight, kernel, s.threads);
  s.columns = std::move(tables.columns);
  s.rows = std::move(tables.rows);
  // Mirrored rows or columns: each list names the same pixels where the rows
  // given hold them, in the same order.  Rows given bottom up make the
  // destination's last row first.
  if (mirror.columns) {
    for (int32_t& index : s.columns.index) index = sourceWidth - 1 - index;
  }
  if (mirror.rows) {
    s.upwards = true;
    ContributorTable upwards;
    upwards.start.reserve(s.rows.start.size());
    upwards.index.reserve(s.rows.index.size());
    upwards.weight.reserve(s.rows.weight.size());
    upwards.start.push_back(0);
    for (size_t r = static_cast<size_t>(destHeight); r-- > 0;) {
      for (int32_t k = s.rows.start[r]; k < s.rows.start[r + 1]; ++k) {
        upwards.index.push_back(sourceHeight - 1 - s.rows.index[static_cast<size_t>(k)]);
        upwards.weight.push_back(s.rows.weight[static_cast<size_t>(k)]);
      }
      upwards.start.push_back(static_cast<int32_t>(upwards.index.size()));
    }
    s.rows = std::move(upwards);
  }
  if (s.alpha) {
    s.columns = AlphaWeights(std::move(s.columns));
    s.rows = AlphaWeights(std::move(s.rows));
  }

  if (bandRows <= 0) bandRows = BandRowsFor(static_cast<size_t>(sourceWidth) * (s.alpha ? 4 : 3));
  s.band = std::min(bandRows, sourceHeight);
  s.ring = PlanRing(s.rows, sourceHeight, s.band, s.lastSource);

  if (s.alpha) {
    if (uint64_t{static_cast<uint32_t>(destWidth)} * static_cast<uint32_t>(s.ring) * 16 > kMaxBitmapBytes) {
      throw BitmapTooLarge();
    }
    s.alphaStride = static_cast<size_t>(destWidth) * 4;
    s.alphaMid = std::make_unique_for_overwrite<float[]>(s.alphaStride * static_cast<size_t>(s.ring));
    return;
  }

  if (!Bitmap::SizeFits(destWidth, s.ring, PixelLayout::Bits24)) throw BitmapTooLarge();
  s.mid = PaddedRows(destWidth, s.ring, s.midStride);
  s.rowPass.emplace(s.columns, sourceWidth, destWidth, s.band, s.code, s.threads);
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
    s.rowPass->Run(band, view);
  }
  s.taken += count;

  const int first = s.made;
  const int end = ListsReady(s.lastSource, first, s.taken);
  if (end == first) return;
  const RowsOut out = s.upwards
                            ? RowsOut{destination.row(s.destHeight - 1), -static_cast<ptrdiff_t>(destination.stride())}
                            : RowsOf(destination);
  if (s.alpha) {
    const AlphaIntermediate ring = s.AlphaRing();
    ParallelRanges(end - first, threads, [&](int, int begin, int stop) {
      AlphaVertical(ring, out, s.rows, first + begin, first + stop);
    });
  } else {
    const Intermediate ring = s.Ring();
    ParallelRanges(end - first, threads, [&](int, int begin, int stop) {
      ColumnPass(s.code, ring, out, s.rows, first + begin, first + stop);
    });
  }
  s.made = end;
}

namespace {

// Columns the pass down the stored rows takes at a time: all the lists a band
// completes go over one strip of the ring before the next strip.
constexpr int kStripPixels = static_cast<int>(kVerticalBlock);
// Rows of the first pass held until the second takes them: whole groups of
// the vector loops on both threads.
constexpr int kAcrossRows = 64;

}  // namespace

struct TurnedBandResampler::State {
  int storedWidth = 0, storedHeight = 0, destWidth = 0, destHeight = 0;
  bool reversed = false;  // the upright columns run up the stored rows (6, 7)
  int threads = 1;
  ResampleCode code = ResampleCode::Scalar;
  int band = 0;
  int ring = 0;
  // Per destination column, in the order they are made (right to left when
  // reversed): the stored rows (their slots) the upright column's list reads.
  ContributorTable down;
  // Per destination row: the stored columns the upright row's list reads.
  ContributorTable along;
  std::vector<int32_t> lastSource;
  int taken = 0, made = 0;
  size_t ringStride = 0;
  std::unique_ptr<uint8_t[]> ringRows;
  // The first pass's rows (the upright intermediate picture, turned): one
  // per destination column in the order made, each the stored width long.
  // They are held a few at a time, from acrossFirst, until the second pass
  // makes them rows of `turned`: the destination turned, one row per
  // destination column in the order made.
  Bitmap across;
  int acrossFirst = 0;
  Bitmap turned;
  std::optional<RowPass> rowPass;

  // The second pass over the first `count` rows held.
  void Flush(int count) {
    Intermediate out{destHeight, count, turned.stride(), turned.row(acrossFirst)};
    if (count == across.height()) {
      rowPass->Run(across, out);
    } else {
      rowPass->Run(CropTo(across, Rect{0, 0, storedWidth, count}), out);
    }
    acrossFirst += count;
  }

  int SlotOf(int y) const { return ring >= storedHeight ? y : y % ring; }
};

TurnedBandResampler::TurnedBandResampler(int storedWidth, int storedHeight, int orientation, const Rect& window,
                                         int destWidth, int destHeight, const Kernel& kernel,
                                         const ResampleOptions& options, int bandRows)
    : state_(std::make_unique<State>()) {
  if (orientation < 5 || orientation > 8) throw std::invalid_argument("Only a quarter turn or a transposition");
  // The upright picture is storedHeight wide and storedWidth tall.
  if (window.left < 0 || window.top < 0 || window.width > storedHeight - window.left ||
      window.height > storedWidth - window.top) {
    throw std::invalid_argument("The window must lie in the upright picture");
  }
  CheckSides(window.width, window.height, destWidth, destHeight);
  State& s = *state_;
  s.storedWidth = storedWidth;
  s.storedHeight = storedHeight;
  s.destWidth = destWidth;
  s.destHeight = destHeight;
  s.reversed = orientation == 6 || orientation == 7;
  const bool mirrored = orientation == 7 || orientation == 8;
  s.threads = ThreadsFor(destWidth, window.height, destHeight, options.threads);
  s.code = ResampleCodeFor(options.code);

  // The upright window's tables, as ResampleImage builds them; only the
  // pixels they name are found in the stored picture, and the sums keep
  // their order.
  AxisTables tables = BuildTables(window.width, window.height, destWidth, destHeight, kernel, s.threads);
  s.down.start.reserve(tables.columns.start.size());
  s.down.index.reserve(tables.columns.index.size());
  s.down.weight.reserve(tables.columns.weight.size());
  s.down.start.push_back(0);
  for (int p = 0; p < destWidth; ++p) {
    const size_t i = static_cast<size_t>(s.reversed ? destWidth - 1 - p : p);
    for (int32_t k = tables.columns.start[i]; k < tables.columns.start[i + 1]; ++k) {
      const int32_t column = window.left + tables.columns.index[static_cast<size_t>(k)];
      s.down.index.push_back(s.reversed ? storedHeight - 1 - column : column);
      s.down.weight.push_back(tables.columns.weight[static_cast<size_t>(k)]);
    }
    s.down.start.push_back(static_cast<int32_t>(s.down.index.size()));
  }
  s.along = std::move(tables.rows);
  for (int32_t& index : s.along.index) {
    const int32_t row = window.top + index;
    index = mirrored ? storedWidth - 1 - row : row;
  }

  if (bandRows <= 0) bandRows = BandRowsFor(static_cast<size_t>(storedWidth) * 3);
  s.band = std::min(bandRows, storedHeight);
  s.ring = PlanRing(s.down, storedHeight, s.band, s.lastSource);

  const int held = std::min(kAcrossRows, destWidth);
  if (!Bitmap::SizeFits(storedWidth, s.ring, PixelLayout::Bits24) ||
      !Bitmap::SizeFits(storedWidth, held, PixelLayout::Bits24) ||
      !Bitmap::SizeFits(destHeight, destWidth, PixelLayout::Bits24)) {
    throw BitmapTooLarge();
  }
  s.ringRows = PaddedRows(storedWidth, s.ring, s.ringStride);
  s.across = Bitmap(storedWidth, held, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
  s.turned = Bitmap(destHeight, destWidth, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
  s.rowPass.emplace(s.along, storedWidth, destHeight, held, s.code, s.threads);
}

TurnedBandResampler::~TurnedBandResampler() = default;

int TurnedBandResampler::bandRows() const { return state_->band; }
int TurnedBandResampler::rowsTaken() const { return state_->taken; }
int TurnedBandResampler::rowsKept() const { return state_->ring; }

void TurnedBandResampler::Push(const Bitmap& band) {
  State& s = *state_;
  const int count = band.height();
  if (band.width() != s.storedWidth || count < 1 || count != std::min(s.band, s.storedHeight - s.taken)) {
    throw std::invalid_argument("A band must hold the next rows of the source");
  }
  for (int y = 0; y < count; ++y) {
    RowToBgr24(band, y, s.ringRows.get() + s.ringStride * static_cast<size_t>(s.SlotOf(s.taken + y)));
  }
  s.taken += count;

  const int end = ListsReady(s.lastSource, s.made, s.taken);
  const int strips = (s.storedWidth + kStripPixels - 1) / kStripPixels;
  while (s.made < end) {
    const int first = s.made;
    const int last = std::min(end, s.acrossFirst + s.across.height());
    ParallelRanges(strips, s.threads, [&](int, int begin, int stop) {
      for (int strip = begin; strip < stop; ++strip) {
        const int x = strip * kStripPixels;
        const size_t offset = static_cast<size_t>(x) * 3;
        // A strip is whole blocks of the pass; the last one's padding is the ring's.
        const Intermediate ring{std::min(kStripPixels, s.storedWidth - x), s.ring, s.ringStride,
                                s.ringRows.get() + offset};
        const RowsOut out{s.across.row(0) + offset, static_cast<ptrdiff_t>(s.across.stride()), s.acrossFirst};
        ColumnPass(s.code, ring, out, s.down, first, last);
      }
    });
    s.made = last;
    if (s.made == s.acrossFirst + s.across.height()) s.Flush(s.across.height());
  }
}

Bitmap TurnedBandResampler::Finish() {
  State& s = *state_;
  if (s.taken != s.storedHeight || s.made != s.destWidth) {
    throw std::logic_error("Rows of the source are still to come");
  }
  s.ringRows.reset();
  if (s.acrossFirst < s.made) s.Flush(s.made - s.acrossFirst);
  s.across = Bitmap();
  Bitmap turned = std::move(s.turned);
  ApplyOrientation(turned, s.reversed ? 6 : 5);
  return turned;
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
