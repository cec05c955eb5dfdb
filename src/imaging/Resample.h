#pragma once
// Two-pass separable resampler: a horizontal pass into an intermediate picture
// of the destination's width and the source's height, then a vertical pass.

#include <memory>

#include "imaging/Kernels.h"
#include "platform/Bitmap.h"

namespace dravonel {

// Instruction sets the resampler can use; every one gives the same picture.
enum class ResampleCode { Scalar = 0, Avx2 = 1, Avx512 = 2, Best = 3 };

struct ResampleOptions {
  int threads = 0;                         // 0: ImagingThreadCount() (imaging/Parallel.h)
  ResampleCode code = ResampleCode::Best;  // the most the call may use
  // A 32-bit source's fourth byte is an alpha channel to keep: the colours
  // are resampled weighted by their alpha (so that colours under transparent
  // pixels do not bleed into visible ones), the alpha like a colour with each
  // pixel's weights scaled to sum 1 (so opaque areas stay opaque), and the
  // destination becomes 32-bit with straight (not premultiplied) alpha
  // (Bitmap::hasAlpha).  A pixel that comes out fully transparent is black.
  bool keepAlpha = false;
};

// Scales `source` to the size `destination` already has.  The source is
// converted to 24 bits in place (pass a copy you may change); the destination
// becomes 24-bit (see keepAlpha) and every pixel is overwritten.  First and last pixel centres
// of both pictures are aligned; weights are used unnormalised; each channel
// sum is accumulated in 32-bit float in window order, clamped to 0..255 and
// rounded half to even.
// Throws ImageError "Source bitmap too small" for a source without pixels,
// and ImageError for a destination without pixels or a side brought down to
// 1 pixel from a larger one (its scale would be 0).  Throws BitmapTooLarge
// when the intermediate picture would be too large.  On failure the
// destination is unchanged.
void ResampleImage(Bitmap& source, Bitmap& destination, const Kernel& kernel,
                   const ResampleOptions& options = {});

// The code a call asking for `wanted` runs on this processor: the best one
// available that does not exceed it.
ResampleCode ResampleCodeFor(ResampleCode wanted);

// Throws what ResampleImage throws for these sizes before it starts (with
// `alpha`, for a source whose alpha it keeps): lets a caller that feeds the
// source in bands refuse exactly the pictures ResampleImage refuses.
void CheckResampleSizes(int sourceWidth, int sourceHeight, int destWidth, int destHeight, bool alpha);

// Where the rows given to BandResampler lie in the picture it scales: as
// they are, or mirrored left to right and/or top to bottom (a photo's
// orientation 2 to 4, made on the way).
struct SourceMirror {
  bool columns = false;
  bool rows = false;
};

// ResampleImage with the source given a band of rows at a time, top to
// bottom (or, mirrored, in the order they are stored).  Only the intermediate rows that destination rows still need are
// kept (about as many as the kernel spans at this scale, plus a band), so
// the source never has to be whole in memory; ResampleImage itself is one
// band of the whole picture.  Same tables, same loops, same bytes.
class BandResampler {
 public:
  // `sourceLayout` and options.keepAlpha decide the path as in ResampleImage.
  // `bandRows` 0 picks a band of about a megabyte of source rows.  Throws
  // ImageError or BitmapTooLarge as ResampleImage does for the sizes
  // (except the intermediate picture's, which is not made whole).
  BandResampler(int sourceWidth, int sourceHeight, PixelLayout sourceLayout, int destWidth, int destHeight,
                const Kernel& kernel, const ResampleOptions& options, int bandRows = 0, SourceMirror mirror = {});
  ~BandResampler();
  BandResampler(const BandResampler&) = delete;
  BandResampler& operator=(const BandResampler&) = delete;

  // The destination's layout: Bits32 with straight alpha when the alpha is
  // kept, Bits24 otherwise.
  bool keepsAlpha() const;
  // Rows each band holds but the last, which holds the rest.
  int bandRows() const;
  // Source rows taken so far.
  int rowsTaken() const;
  // Destination rows written so far (all of them once the last band is in).
  int rowsMade() const;
  // Intermediate rows kept between bands: what the memory depends on.
  int rowsKept() const;

  // Takes the next band: min(bandRows(), rows left) source rows of the
  // source's width, converted to 24 bits in place unless the alpha is kept
  // (then 32-bit).  Writes every destination row the rows so far complete
  // into `destination`, which has the destination's size and layout and the
  // same for every band.
  void Push(Bitmap& band, Bitmap& destination);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ResampleImage of a window of the picture ApplyOrientation
// (imaging/Orientation.h) turns upright by orientation 5 to 8, the ones that
// swap width and height, fed the stored picture a band of rows at a time,
// top to bottom: the upright picture is never made.  The first pass runs
// down the stored rows (the upright columns), the second along the rows it
// makes; each pass uses ResampleImage's table of its upright axis and sums in
// its order, so the bytes are the same.  It holds a ring of stored rows as
// tall as the kernel reaches, a few rows of the first pass and the
// destination.  Colour only (an alpha channel is not kept).  `window` is in
// the upright picture, storedHeight x storedWidth.  Throws as BandResampler
// does, and std::invalid_argument for another orientation or a window
// outside the picture.
class TurnedBandResampler {
 public:
  TurnedBandResampler(int storedWidth, int storedHeight, int orientation, const Rect& window, int destWidth,
                      int destHeight, const Kernel& kernel, const ResampleOptions& options, int bandRows = 0);
  ~TurnedBandResampler();
  TurnedBandResampler(const TurnedBandResampler&) = delete;
  TurnedBandResampler& operator=(const TurnedBandResampler&) = delete;

  int bandRows() const;
  int rowsTaken() const;
  int rowsKept() const;

  // Takes the next band: min(bandRows(), rows left) stored rows of the stored
  // width, in any layout (read as RowToBgr24 gives them).
  void Push(const Bitmap& band);
  // After the last band: the destination, upright and 24-bit.
  Bitmap Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dravonel
