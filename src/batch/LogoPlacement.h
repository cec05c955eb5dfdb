#pragma once
#include "imaging/PictureLogo.h"
#include "settings/JobSettings.h"

namespace dravonel {

struct LogoOrigin {
  int x = 0;
  int y = 0;
};

// Top-left corner of a w x h logo on a W x H picture: 10 pixels from the
// chosen edges, or centred with each half taken in whole numbers first.
inline LogoOrigin PlaceLogo(LogoPosition place, int W, int H, int w, int h) {
  switch (place) {
    case LogoPosition::TopLeft: return {10, 10};
    case LogoPosition::TopRight: return {W - w - 10, 10};
    case LogoPosition::BottomLeft: return {10, H - h - 10};
    case LogoPosition::BottomRight: return {W - w - 10, H - h - 10};
    case LogoPosition::Centre: return {W / 2 - w / 2, H / 2 - h / 2};
  }
  return {10, H - h - 10};
}

}  // namespace dravonel
