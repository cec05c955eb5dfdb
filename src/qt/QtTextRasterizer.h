#pragma once
#include "platform/TextRasterizer.h"

namespace dravonel {

// Text rendering with Qt: needs a QGuiApplication (the CLI runs one on the
// offscreen platform).
class QtTextRasterizer final : public TextRasterizer {
 public:
  std::vector<std::string> FontFamilies() const override;
  using TextRasterizer::Render;
  Bitmap Render(const std::string& text, const std::string& family, int pixelHeight, TextStyle style, Rgb color,
                Rgb ground) const override;
};

}  // namespace dravonel
