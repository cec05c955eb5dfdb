#pragma once
#include <QFont>
#include <cstdint>
#include <string>
#include <vector>

namespace dravonel {

// The text logo's font list, the same in both front ends so that a stored
// list position names the same font in each: "Default" (the user-interface
// font), then the installed families in alphabetical order without regard to
// case.  Needs a QGuiApplication.
std::vector<std::string> InstalledFontList();

// The entry selected when the list is filled, before any Setting.dat is read.
// "Default" rather than the fifth entry: on a Linux font list the fifth family
// is arbitrary and often a symbol font that turns letters into pictures.
inline constexpr int32_t kInitialFontChoice = 0;

// The font "Default" stands for.  Taken from the platform, not from the
// application's font, so that a window program that sets its own font draws
// the same logo text as the command line.
QFont DefaultLogoFont();

}  // namespace dravonel
