#pragma once
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/ListChoices.h"

namespace dravonel {

// Font listing and one-line text rendering, supplied by the user-interface
// toolkit.  The core only sees this interface.
class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  // Installed font family names, sorted alphabetically without regard to case.
  virtual std::vector<std::string> FontFamilies() const = 0;
  // Renders `text` (UTF-8) on a new 24-bit bitmap filled with `ground`, exactly
  // as wide as the text's advance and as high as the font's line height.
  // "Default" names the user-interface font.
  virtual Bitmap Render(const std::string& text, const std::string& family, int pixelHeight, TextStyle style,
                        Rgb color, Rgb ground) const = 0;
  // The same on white.
  Bitmap Render(const std::string& text, const std::string& family, int pixelHeight, TextStyle style,
                Rgb color) const {
    return Render(text, family, pixelHeight, style, color, Rgb{255, 255, 255});
  }
};

}  // namespace dravonel
