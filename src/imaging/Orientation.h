#pragma once
// Turning a picture upright by its EXIF orientation.

#include "platform/Bitmap.h"

namespace dravonel {

// The EXIF orientation values: how the stored rows must be turned to show the
// picture upright.
//   1 as stored            2 mirrored left to right
//   3 turned 180 degrees   4 mirrored top to bottom
//   5 transposed (mirrored along the main diagonal)
//   6 turned 90 degrees clockwise
//   7 transversed (mirrored along the other diagonal)
//   8 turned 90 degrees anticlockwise
// Values 5 to 8 swap width and height.

// Gives the upright picture for `orientation`, in the same layout with the
// same palette and transparency mark.  Any value outside 2..8 leaves the
// picture as it is, so a missing or damaged tag costs nothing.
void ApplyOrientation(Bitmap& picture, int orientation);

// The stored picture that `orientation` turns into `upright`: the inverse of
// ApplyOrientation.  Used to make the turned copies that tests tag.
Bitmap StoredForOrientation(const Bitmap& upright, int orientation);

}  // namespace dravonel
