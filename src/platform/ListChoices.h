#pragma once
#include <cstdint>

namespace dravonel {

// Choices that the settings keep as list positions and the image code acts on.
// An enumerator's value is its position in its list; the captions, keywords and
// lookups by position are declared once, in settings/ChoiceLists.h.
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
enum class TextStyle : int32_t { Regular, Bold, Italic, Underlined };

inline constexpr int kGifPaletteModeCount = 7;
inline constexpr int kGifDitherModeCount = 7;
inline constexpr int kGifCompressionCount = 2;

// The three choices a GIF is written with.  A front end keeps one set for as
// long as it runs: a list with no selection leaves the previous file's choice
// in force, and a fresh set holds Netscape, Nearest and LZW.
struct GifChoices {
  GifPaletteMode palette = GifPaletteMode::Netscape;
  GifDitherMode dither = GifDitherMode::Nearest;
  GifCompression compression = GifCompression::Lzw;
  friend bool operator==(const GifChoices&, const GifChoices&) = default;
};

}  // namespace dravonel
