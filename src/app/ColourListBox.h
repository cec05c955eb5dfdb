#pragma once
#include <QColor>
#include <QComboBox>
#include <QPalette>
#include <array>

#include "platform/Bitmap.h"

namespace dravonel {

class Prompter;

// The colours of the text logo's colour list by position: entry 0 the custom
// colour, 1 to 20 the fixed colours, 21 to 47 the colours of the palette roles
// that stand for the desktop elements they are named after.
std::array<Rgb, 48> ColourListColours(const QPalette& palette, const QColor& custom);

// The colour list: each entry drawn with a swatch and its name.  Choosing
// entry 0 ("Custom...") from the opened list, or pressing Enter while it is
// selected, opens the colour picker preset to the custom colour; OK keeps the
// picked colour for the rest of the program.  Selecting it in any other way
// opens nothing.
class ColourListBox final : public QComboBox {
  Q_OBJECT
 public:
  ColourListBox(Prompter& prompter, QWidget* parent);

  QColor CustomColour() const { return custom_; }
  std::array<Rgb, 48> Colours() const;

  void showPopup() override;
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PickCustomColour();
  void PaintSwatches();

  Prompter& prompter_;
  QColor custom_ = Qt::black;
  bool choosingFromList_ = false;
};

}  // namespace dravonel
