#pragma once
#include <QPalette>
#include <array>

#include "platform/Bitmap.h"

namespace dravonel {

// The text logo's colour list with entries 21 to 47 (the desktop's colours of
// interface elements) taken from the matching roles of `palette`.
std::array<Rgb, 48> PaletteColourList(const QPalette& palette);

}  // namespace dravonel
