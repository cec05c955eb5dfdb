#include "settings/JobSettings.h"

#include <algorithm>

namespace dravonel {

const std::array<ColourListEntry, 48> kColourList = {{
    {"Custom...", false, 0, 0, 0, -1},
    {"clBlack", true, 0, 0, 0, -1},
    {"clMaroon", true, 128, 0, 0, -1},
    {"clGreen", true, 0, 128, 0, -1},
    {"clOlive", true, 128, 128, 0, -1},
    {"clNavy", true, 0, 0, 128, -1},
    {"clPurple", true, 128, 0, 128, -1},
    {"clTeal", true, 0, 128, 128, -1},
    {"clGray", true, 128, 128, 128, -1},
    {"clSilver", true, 192, 192, 192, -1},
    {"clRed", true, 255, 0, 0, -1},
    {"clLime", true, 0, 255, 0, -1},
    {"clYellow", true, 255, 255, 0, -1},
    {"clBlue", true, 0, 0, 255, -1},
    {"clFuchsia", true, 255, 0, 255, -1},
    {"clAqua", true, 0, 255, 255, -1},
    {"clWhite", true, 255, 255, 255, -1},
    {"clMoneyGreen", true, 192, 220, 192, -1},
    {"clSkyBlue", true, 166, 202, 240, -1},
    {"clCream", true, 255, 251, 240, -1},
    {"clMedGray", true, 160, 160, 164, -1},
    {"clActiveBorder", false, 0, 0, 0, 10},
    {"clActiveCaption", false, 0, 0, 0, 2},
    {"clAppWorkSpace", false, 0, 0, 0, 12},
    {"clBackground", false, 0, 0, 0, 1},
    {"clBtnFace", false, 0, 0, 0, 15},
    {"clBtnHighlight", false, 0, 0, 0, 20},
    {"clBtnShadow", false, 0, 0, 0, 16},
    {"clBtnText", false, 0, 0, 0, 18},
    {"clCaptionText", false, 0, 0, 0, 9},
    {"clGradientActiveCaption", false, 0, 0, 0, 27},
    {"clGradientInactiveCaption", false, 0, 0, 0, 28},
    {"clGrayText", false, 0, 0, 0, 17},
    {"clHighlight", false, 0, 0, 0, 13},
    {"clHighlightText", false, 0, 0, 0, 14},
    {"clInactiveBorder", false, 0, 0, 0, 11},
    {"clInactiveCaption", false, 0, 0, 0, 3},
    {"clInactiveCaptionText", false, 0, 0, 0, 19},
    {"clInfoBk", false, 0, 0, 0, 24},
    {"clInfoText", false, 0, 0, 0, 23},
    {"clMenu", false, 0, 0, 0, 4},
    {"clMenuText", false, 0, 0, 0, 7},
    {"clScrollBar", false, 0, 0, 0, 0},
    {"cl3DDkShadow", false, 0, 0, 0, 21},
    {"cl3DLight", false, 0, 0, 0, 22},
    {"clWindow", false, 0, 0, 0, 5},
    {"clWindowFrame", false, 0, 0, 0, 6},
    {"clWindowText", false, 0, 0, 0, 8},
}};

int32_t ListPositionOrNone(int32_t position, int32_t length) {
  return position >= 0 && position < length ? position : kNoListEntry;
}

namespace {

template <typename E, size_t N>
std::optional<E> EntryAt(int32_t position, const std::array<std::string_view, N>&) {
  if (ListPositionOrNone(position, static_cast<int32_t>(N)) == kNoListEntry) return std::nullopt;
  return static_cast<E>(position);
}

}  // namespace

std::optional<ResampleFilter> ResampleFilterAt(int32_t position) {
  return EntryAt<ResampleFilter>(position, kResampleFilterNames);
}
std::optional<GifPaletteMode> GifPaletteModeAt(int32_t position) {
  return EntryAt<GifPaletteMode>(position, kGifPaletteNames);
}
std::optional<GifDitherMode> GifDitherModeAt(int32_t position) {
  return EntryAt<GifDitherMode>(position, kGifDitherNames);
}
std::optional<GifCompression> GifCompressionAt(int32_t position) {
  return EntryAt<GifCompression>(position, kGifCompressionNames);
}
std::optional<FontStyle> FontStyleAt(int32_t position) { return EntryAt<FontStyle>(position, kFontStyleNames); }

std::optional<int> FontSizePointsAt(int32_t position) {
  if (ListPositionOrNone(position, static_cast<int32_t>(kFontSizeList.size())) == kNoListEntry) return std::nullopt;
  return kFontSizeList[static_cast<size_t>(position)];
}

int32_t ClampJpegQuality(int32_t value) { return std::clamp<int32_t>(value, 0, 100); }
int32_t ClampPngCompression(int32_t value) { return std::clamp<int32_t>(value, 0, 9); }
int32_t ClampSharpness(int32_t value) { return std::clamp<int32_t>(value, 1, 5); }

void JobSettings::SetWarnOnCollision(bool on) {
  WarnOnCollision = on;
  ReplaceWithoutWarning = !on;
}

void JobSettings::SetReplaceWithoutWarning(bool on) {
  ReplaceWithoutWarning = on;
  WarnOnCollision = !on;
}

void JobSettings::SetPictureLogoOn(bool on) {
  PictureLogoOn = on;
  if (on) TextLogoOn = false;
}

void JobSettings::SetTextLogoOn(bool on) {
  TextLogoOn = on;
  if (on) PictureLogoOn = false;
}

void JobSettings::Normalise() {
  SetReplaceWithoutWarning(ReplaceWithoutWarning);
  if (TextLogoOn) SetTextLogoOn(true);
  JpegQuality = ClampJpegQuality(JpegQuality);
  PngCompression = ClampPngCompression(PngCompression);
  Sharpness = ClampSharpness(Sharpness);
  Filter = ListPositionOrNone(Filter, static_cast<int32_t>(kResampleFilterNames.size()));
  GifPalette = ListPositionOrNone(GifPalette, static_cast<int32_t>(kGifPaletteNames.size()));
  GifDither = ListPositionOrNone(GifDither, static_cast<int32_t>(kGifDitherNames.size()));
  GifCompressionKind = ListPositionOrNone(GifCompressionKind, static_cast<int32_t>(kGifCompressionNames.size()));
  TextLogoFontSize = ListPositionOrNone(TextLogoFontSize, static_cast<int32_t>(kFontSizeList.size()));
  TextLogoFontStyle = ListPositionOrNone(TextLogoFontStyle, static_cast<int32_t>(kFontStyleNames.size()));
  TextLogoColor = ListPositionOrNone(TextLogoColor, static_cast<int32_t>(kColourList.size()));
  if (TextLogoFontName < 0) TextLogoFontName = kNoListEntry;
}

}  // namespace dravonel
