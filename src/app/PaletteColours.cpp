#include "app/PaletteColours.h"

#include "settings/ChoiceLists.h"
#include "settings/JobSettings.h"

namespace dravonel {

namespace {

// The palette colour standing for a Windows system-colour index.
QColor SystemColour(const QPalette& p, int index) {
  switch (index) {
    case 0: return p.color(QPalette::Button);                           // scroll bar
    case 1: return p.color(QPalette::Dark);                             // desktop
    case 2: return p.color(QPalette::Active, QPalette::Highlight);      // active caption
    case 3: return p.color(QPalette::Mid);                              // inactive caption
    case 4: return p.color(QPalette::Window);                           // menu
    case 5: return p.color(QPalette::Base);                             // window
    case 6: return p.color(QPalette::Shadow);                           // window frame
    case 7: return p.color(QPalette::WindowText);                       // menu text
    case 8: return p.color(QPalette::Text);                             // window text
    case 9: return p.color(QPalette::Active, QPalette::HighlightedText);  // caption text
    case 10: return p.color(QPalette::Window);                          // active border
    case 11: return p.color(QPalette::Window);                          // inactive border
    case 12: return p.color(QPalette::Mid);                             // application work space
    case 13: return p.color(QPalette::Highlight);
    case 14: return p.color(QPalette::HighlightedText);
    case 15: return p.color(QPalette::Button);                          // button face
    case 16: return p.color(QPalette::Mid);                             // button shadow
    case 17: return p.color(QPalette::Disabled, QPalette::Text);        // grey text
    case 18: return p.color(QPalette::ButtonText);
    case 19: return p.color(QPalette::Disabled, QPalette::WindowText);  // inactive caption text
    case 20: return p.color(QPalette::Light);                           // button highlight
    case 21: return p.color(QPalette::Shadow);                          // 3-D dark shadow
    case 22: return p.color(QPalette::Midlight);                        // 3-D light
    case 23: return p.color(QPalette::ToolTipText);
    case 24: return p.color(QPalette::ToolTipBase);
    case 27: return p.color(QPalette::Active, QPalette::Highlight);      // gradient of the active caption
    case 28: return p.color(QPalette::Midlight);                        // gradient of the inactive caption
    default: return p.color(QPalette::Window);
  }
}

}  // namespace

std::array<Rgb, 48> PaletteColourList(const QPalette& palette) {
  std::array<Rgb, 48> list = DefaultColorList();
  for (size_t i = 21; i < list.size(); ++i) {
    const QColor c = SystemColour(palette, kColourList[i].systemColourIndex);
    list[i] = Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
  }
  return list;
}

}  // namespace dravonel
