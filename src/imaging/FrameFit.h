#pragma once
// Fitting a picture to a frame of a given width and height: the size to
// resample it to, where to cut it when it covers the frame, and the canvas
// that holds it when it sits inside.

#include "platform/Bitmap.h"

namespace dravonel {

enum class FrameMode {
  Stretch,  // exactly the frame, the ratio given up
  Fit,      // the largest size inside the frame keeping the ratio
  Fill,     // covers the frame keeping the ratio, then is cut to it
  Pad,      // fits inside, then sits centred on a canvas of the frame's size
};

// Where Fill cuts the covering picture.
enum class CropPlace {
  Centre,  // the middle
  Smart,   // where the picture holds the most detail (PlaceCrop)
};

struct FrameSize {
  int width = 0, height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The size to resample a srcW x srcH picture to for a frameW x frameH frame.
//   Stretch: the frame.
//   Fit, Pad: the largest size inside the frame with the source's ratio; the
//     side that does not touch the frame is rounded to nearest, at least 1.
//   Fill: the smallest size with the source's ratio whose sides both reach
//     the frame (one equals it, the other rounded to nearest is no less);
//     saturates at INT_MAX, which a Bitmap of that size refuses.
// Small sources grow to the frame.  Throws std::invalid_argument for a size
// that is not positive.
FrameSize FrameResampleSize(FrameMode mode, int srcW, int srcH, int frameW, int frameH);

// The part of a srcW x srcH source that Fill keeps, as a window size in
// source pixels: the largest window with the frame's ratio (the short side
// rounded to nearest, at least 1).  Cutting it out of the source first
// (PlaceCrop, CropTo) and resampling it to the frame gives the Fill picture
// without the covering picture in between, which for a source of extreme
// ratio would be far larger than either.  Throws std::invalid_argument for a
// size that is not positive.
FrameSize FillSourceSize(int srcW, int srcH, int frameW, int frameH);

// Where a windowW x windowH window lies in `picture` (the covering picture of
// Fill, or the source with a FillSourceSize window).  Centre: the middle,
// rounded towards the top left.  Smart: the position that holds the most
// detail, weighing a copy of at most 256 pixels on its long side by edge
// strength and the contrast within each of its cells, more for skin-like and
// saturated colours; differences at the level of noise or smooth shading
// count for nothing.  Of equally good positions the one nearest the middle
// wins, so a flat picture is cut in the middle.  The same picture always
// gives the same window.  Throws std::invalid_argument for an empty picture
// or a window that is empty or larger than the picture.
Rect PlaceCrop(const Bitmap& picture, int windowW, int windowH, CropPlace place);
// The centre window of a width x height picture, as PlaceCrop places it; the
// window must fit.
Rect CentreCrop(int width, int height, int windowW, int windowH);

// A copy of `window` of the picture, which must lie inside it (else
// std::invalid_argument): same layout, palette, alpha flag and transparency
// mark.
Bitmap CropTo(const Bitmap& picture, Rect window);

// The picture centred on a frameW x frameH canvas of `background`; the odd
// pixel of the margins goes right and below.  A picture larger than the frame
// loses its edges evenly, the odd pixel on the right and below, as the centre
// crop cuts.  The canvas keeps the picture's direct-colour
// layout, its alpha flag (the margins opaque) and transparency mark; a
// palette picture gives a 24-bit canvas, as the background colour need not be
// in its palette.  Throws std::invalid_argument for a frame that is not positive.
Bitmap PadTo(const Bitmap& picture, int frameW, int frameH, Rgb background);

}  // namespace dravonel
