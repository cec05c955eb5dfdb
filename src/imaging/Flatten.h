#pragma once
// Compositing transparent pictures onto a background colour, for outputs that
// cannot hold transparency.

#include "platform/Bitmap.h"

namespace dravonel {

// True when a 32-bit picture's fourth byte is an alpha channel that hides
// something: some pixel is not fully opaque.  A fourth byte that is 0
// everywhere is the filler of pictures without alpha (32-bit BMP, TGA without
// attribute bits, icons) and counts as opaque, as the platform draws them.
bool HasAlphaChannel(const Bitmap& picture);

// Composites an alpha channel (see HasAlphaChannel) onto `background`; the
// fourth byte becomes 255.  Returns false, without touching a byte, when there
// is none.
bool FlattenAlpha(Bitmap& picture, Rgb background);

// Replaces the transparency mark's colour with `background` (in a palette
// picture, the palette entries of that colour) and clears the mark.  Returns
// false, without touching a byte, when the picture has no mark.
bool FlattenTransparentColour(Bitmap& picture, Rgb background);

}  // namespace dravonel
