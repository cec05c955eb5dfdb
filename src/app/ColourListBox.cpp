#include "app/ColourListBox.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "app/Prompter.h"
#include "settings/JobSettings.h"

namespace dravonel {

namespace {

// Palette role standing for each Windows system-colour index the list names.
struct RoleOf {
  int systemColourIndex;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};
constexpr RoleOf kDesktopRoles[] = {
    {0, QPalette::Active, QPalette::Button},            // scroll bar
    {1, QPalette::Active, QPalette::Dark},              // desktop background
    {2, QPalette::Active, QPalette::Highlight},         // active caption
    {3, QPalette::Inactive, QPalette::Mid},             // inactive caption
    {4, QPalette::Active, QPalette::Window},            // menu
    {5, QPalette::Active, QPalette::Base},              // window
    {6, QPalette::Active, QPalette::Shadow},            // window frame
    {7, QPalette::Active, QPalette::WindowText},        // menu text
    {8, QPalette::Active, QPalette::Text},              // window text
    {9, QPalette::Active, QPalette::HighlightedText},   // caption text
    {10, QPalette::Active, QPalette::Window},           // active border
    {11, QPalette::Inactive, QPalette::Window},         // inactive border
    {12, QPalette::Active, QPalette::Mid},              // application workspace
    {13, QPalette::Active, QPalette::Highlight},        // highlight
    {14, QPalette::Active, QPalette::HighlightedText},  // highlighted text
    {15, QPalette::Active, QPalette::Button},           // button face
    {16, QPalette::Active, QPalette::Dark},             // button shadow
    {17, QPalette::Disabled, QPalette::Text},           // grey text
    {18, QPalette::Active, QPalette::ButtonText},       // button text
    {19, QPalette::Disabled, QPalette::WindowText},     // inactive caption text
    {20, QPalette::Active, QPalette::Light},            // button highlight
    {21, QPalette::Active, QPalette::Shadow},           // 3-D dark shadow
    {22, QPalette::Active, QPalette::Midlight},         // 3-D light
    {23, QPalette::Active, QPalette::ToolTipText},      // info text
    {24, QPalette::Active, QPalette::ToolTipBase},      // info background
    {27, QPalette::Active, QPalette::Highlight},        // gradient of the active caption
    {28, QPalette::Inactive, QPalette::Midlight},       // gradient of the inactive caption
};

Rgb ToRgb(const QColor& c) {
  return Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}

}  // namespace

std::array<Rgb, 48> ColourListColours(const QPalette& palette, const QColor& custom) {
  std::array<Rgb, 48> out{};
  for (size_t i = 0; i < kColourList.size(); ++i) {
    const ColourChoice& e = kColourList[i];
    if (i == 0) {
      out[i] = ToRgb(custom);
    } else if (e.systemColourIndex < 0) {
      out[i] = e.colour;
    } else {
      for (const RoleOf& r : kDesktopRoles) {
        if (r.systemColourIndex == e.systemColourIndex) out[i] = ToRgb(palette.color(r.group, r.role));
      }
    }
  }
  return out;
}

ColourListBox::ColourListBox(Prompter& prompter, QWidget* parent) : QComboBox(parent), prompter_(prompter) {
  setEditable(false);
  for (const ColourChoice& e : kColourList) addItem(QString::fromUtf8(e.caption.data(), static_cast<int>(e.caption.size())));
  PaintSwatches();
  setCurrentIndex(0);
  connect(this, &QComboBox::activated, this, [this](int index) {
    const bool fromList = choosingFromList_;
    choosingFromList_ = false;
    if (fromList && index == 0) PickCustomColour();
  });
}

std::array<Rgb, 48> ColourListBox::Colours() const { return ColourListColours(palette(), custom_); }

void ColourListBox::showPopup() {
  // Only a choice made in the opened list counts as choosing "Custom...";
  // arrow keys on the closed box move the selection without asking.
  choosingFromList_ = true;
  QComboBox::showPopup();
}

void ColourListBox::hidePopup() {
  QComboBox::hidePopup();
  // The list's choice, if any, is reported within this event; after it the
  // wheel or the arrow keys on the closed box must not count as one.
  QTimer::singleShot(0, this, [this] { choosingFromList_ = false; });
}

void ColourListBox::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
      currentIndex() == 0) {
    choosingFromList_ = false;
    PickCustomColour();
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void ColourListBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) PaintSwatches();
  QComboBox::changeEvent(event);
}

void ColourListBox::PickCustomColour() {
  QColor colour = custom_;
  if (prompter_.PickColour(this, colour) && colour.isValid()) {
    custom_ = colour;
    PaintSwatches();
  }
  setCurrentIndex(0);
}

void ColourListBox::PaintSwatches() {
  const auto colours = Colours();
  const QSize size(16, 10);
  for (int i = 0; i < count() && i < static_cast<int>(colours.size()); ++i) {
    QPixmap swatch(size);
    const Rgb& c = colours[static_cast<size_t>(i)];
    swatch.fill(QColor(c.r, c.g, c.b));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.end();
    setItemIcon(i, QIcon(swatch));
  }
  setIconSize(size);
}

}  // namespace dravonel
