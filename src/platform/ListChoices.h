#pragma once
#include <cstdint>

namespace dravonel {

// Choices that the settings keep as list positions and the image code acts on.
// An enumerator's value is its position in its list.
enum class ResampleFilter : int32_t { Box, Hermite, Triangle, Bell, BSpline, Lanczos3, Mitchell, NoFilter };
enum class GifPaletteMode : int32_t {
  Windows20,
  WindowsHalftone256,
  WindowsGray4,
  BlackWhite,
  Gray256,
  Netscape,
  OptimizedWindows256
};
enum class GifDitherMode : int32_t { FloydSteinberg, Stucki, Sierra, JarvisJudiceNinke, StevensonArce, Burkes, Nearest };
enum class GifCompression : int32_t { Lzw, Rle };

}  // namespace dravonel
