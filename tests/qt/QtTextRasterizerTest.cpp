#include "qt/QtTextRasterizer.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <memory>

namespace dravonel {
namespace {

class QtText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  // Before static destruction: Qt's own globals may be gone by then.
  static void TearDownTestSuite() { app_.reset(); }
  static std::unique_ptr<QGuiApplication> app_;
};
std::unique_ptr<QGuiApplication> QtText::app_;

TEST_F(QtText, FontListIsSortedAndHasCyrillicFonts) {
  QtTextRasterizer r;
  const auto families = r.FontFamilies();
  ASSERT_FALSE(families.empty());
  for (size_t i = 1; i < families.size(); ++i) {
    EXPECT_LE(QString::fromStdString(families[i - 1]).compare(QString::fromStdString(families[i]), Qt::CaseInsensitive), 0);
  }
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
}

TEST_F(QtText, RendersTheAdvanceByTheLineHeightInTheColourOnWhite) {
  QtTextRasterizer r;
  const Bitmap b = r.Render("Тест", "DejaVu Sans", 16, TextStyle::Regular, Rgb{255, 0, 0});
  QFont font("DejaVu Sans");
  font.setPixelSize(16);
  const QFontMetrics m(font);
  EXPECT_EQ(b.width(), m.horizontalAdvance(QString::fromUtf8("Тест")));
  EXPECT_EQ(b.height(), m.height());
  EXPECT_EQ(b.layout(), PixelLayout::Bits24);
  EXPECT_EQ(b.pixel(0, b.height() - 1), (Rgb{255, 255, 255}));
  int red = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) red += b.pixel(x, y) == Rgb{255, 0, 0};
  EXPECT_GT(red, 20);
  const Bitmap bold = r.Render("Тест", "DejaVu Sans", 16, TextStyle::Bold, Rgb{255, 0, 0});
  EXPECT_GT(bold.width(), b.width());
  EXPECT_TRUE(r.Render("", "DejaVu Sans", 16, TextStyle::Regular, Rgb{}).empty());
}

TEST_F(QtText, WhiteTextOnABlackGround) {
  QtTextRasterizer r;
  const Bitmap b = r.Render("Тест", "DejaVu Sans", 16, TextStyle::Regular, Rgb{255, 255, 255}, Rgb{0, 0, 0});
  EXPECT_EQ(b.pixel(0, b.height() - 1), (Rgb{0, 0, 0}));
  int white = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) white += b.pixel(x, y) == Rgb{255, 255, 255};
  EXPECT_GT(white, 20);
}

}  // namespace
}  // namespace dravonel
