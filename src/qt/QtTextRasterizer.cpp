/*
 * Draws one line of text with Qt and hands it over in the core's own bitmap form. Render measures
 * the text with the same font it paints with, so the bitmap, the image and the drawing share one
 * size.
 */
#include "qt/QtTextRasterizer.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace dravonel {

std::vector<std::string> QtTextRasterizer::FontFamilies() const {
  QStringList families = QFontDatabase::families();
  std::sort(families.begin(), families.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(families.size()));
  for (const QString& f : families) out.push_back(f.toStdString());
  return out;
}

Bitmap QtTextRasterizer::Render(const std::string& text, const std::string& family, int pixelHeight, TextStyle style,
                                Rgb color, Rgb ground) const {
  QFont font = family == "Default" || family.empty() ? QGuiApplication::font() : QFont(QString::fromStdString(family));
  font.setPixelSize(std::max(1, pixelHeight));
  font.setBold(style == TextStyle::Bold);
  font.setItalic(style == TextStyle::Italic);
  font.setUnderline(style == TextStyle::Underlined);
  const QString qtext = QString::fromStdString(text);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(qtext);
  const int height = metrics.height();
  Bitmap out(std::max(0, width), std::max(0, height), PixelLayout::Bits24);
  // Stops before a painter is opened on an image without pixels, as for a text with no advance.
  if (out.empty()) return out;
  QImage image(width, height, QImage::Format_RGB888);
  const QColor background(ground.r, ground.g, ground.b);
  image.fill(background);
  {
    // The enclosing block ends the painter before the image's rows are read.
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(color.r, color.g, color.b));
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(background);
    // drawText takes the baseline, so the ascent puts the top of the line at row 0.
    painter.drawText(0, metrics.ascent(), qtext);
  }
  // Qt's pixels run red, green, blue and the bitmap's start with blue: 10, 20, 30 becomes 30, 20,
  // 10. Going row by row allows each side its own row padding.
  for (int y = 0; y < height; ++y) {
    const uchar* in = image.constScanLine(y);
    uint8_t* row = out.row(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
  }
  return out;
}

}  // namespace dravonel
