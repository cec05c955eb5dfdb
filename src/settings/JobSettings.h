#pragma once
// Every user option of a run.  One JobSettings lives as long as the program;
// the dialogs edit it in place and each pipeline step reads what it needs at
// the moment it runs.  Texts are UTF-8.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ListChoices.h"

namespace dravonel {

// Radio groups.  The settings file keeps one flag per choice, so the order of
// the enumerators carries no meaning.
enum class OutputFormat { Bmp, Jpg, Tga, Gif, Tif, Png, Pcx, Ico, Wmf };
enum class BmpBitDepth { Bits1, Bits4, Bits8, Bits16, Bits24, Bits32 };
enum class SizeMode {
  PixelsKeepAspect,
  PercentKeepAspect,
  CentimetresKeepAspect,
  MillimetresKeepAspect,
  Custom,
  NoResize
};
enum class NamingMode { AddThumbSuffix, NumberAuto, NumberFrom, AddWord, FixedNameNumbered, KeepName };
enum class LogoPosition { TopLeft, TopRight, Centre, BottomLeft, BottomRight };

// Lists.  The enumerator's value is its position in the list; the record holds
// the position as an int32 with -1 for "no entry selected".
// ResampleFilter, GifPaletteMode, GifDitherMode and GifCompression live in platform/ListChoices.h.

template <typename E>
constexpr int32_t ListPosition(E entry) {
  return static_cast<int32_t>(entry);
}

inline constexpr int32_t kNoListEntry = -1;

// Captions of the list entries, in list order.
inline constexpr std::array<std::string_view, 8> kResampleFilterNames = {
    "BOX Filter",       "Hermite Filter",   "Triangle Filter", "Bell Filter",
    "B-Spline Filter", "Lanczos 3 Filter", "Mitchell Filter", "Без фильтра"};
inline constexpr std::array<std::string_view, 7> kGifPaletteNames = {
    "Системная Windows (20 цветов)", "Полутоновая Windows (256 цветов)", "Серая Windows (4 цвета)",
    "Чёрно-Белая",                   "Серая (256 оттенков)",              "Netscape (256 цветов)",
    "Оптимизированная Windows (256 цветов)"};
inline constexpr std::array<std::string_view, 7> kGifDitherNames = {
    "Floyd Steinberg",   "Stucki", "Sierra", "Jarvis, Judice & Ninke", "Stevenson & Arche",
    "Burkes",            "Nearest"};
inline constexpr std::array<std::string_view, 2> kGifCompressionNames = {"LZW", "RLE"};

// Text-logo lists.  The font list is the platform's and has no fixed length.
inline constexpr std::array<int, 16> kFontSizeList = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
inline constexpr std::array<std::string_view, 4> kFontStyleNames = {"Обычный", "Полужирный", "Курсив",
                                                                      "Подчёркнутый"};
enum class FontStyle : int32_t { Regular, Bold, Italic, Underlined };

struct ColourListEntry {
  std::string_view name;
  // Entry 0 is the custom colour (black until the user picks one; never stored).
  // Entries 1 to 20 are fixed colours; 21 to 47 follow the desktop's colour of
  // the interface element whose system-colour index is given.
  bool fixed;
  uint8_t red, green, blue;
  int systemColourIndex;  // -1 for entries 0 to 20
};
extern const std::array<ColourListEntry, 48> kColourList;

// The entry at a list position, or nothing for -1 or a position off the list.
std::optional<ResampleFilter> ResampleFilterAt(int32_t position);
std::optional<GifPaletteMode> GifPaletteModeAt(int32_t position);
std::optional<GifDitherMode> GifDitherModeAt(int32_t position);
std::optional<GifCompression> GifCompressionAt(int32_t position);
std::optional<int> FontSizePointsAt(int32_t position);
std::optional<FontStyle> FontStyleAt(int32_t position);

struct JobSettings {
  // Where from and where to.  None of these is kept in Setting.dat.
  std::vector<std::string> SourceFiles;
  std::string SourceFolder;
  std::string DestinationFolder;

  // Format options.
  OutputFormat Format = OutputFormat::Jpg;
  BmpBitDepth BmpDepth = BmpBitDepth::Bits24;
  int32_t JpegQuality = 65;     // 0 to 100
  int32_t PngCompression = 9;   // 0 to 9
  int32_t GifCompressionKind = kNoListEntry;  // the writer then keeps its standing compression
  int32_t GifDither = ListPosition(GifDitherMode::Nearest);
  int32_t GifPalette = ListPosition(GifPaletteMode::OptimizedWindows256);
  int32_t Filter = ListPosition(ResampleFilter::Mitchell);
  int32_t Sharpness = 1;  // 1 to 5; 1 means no sharpening

  // Name options.  The three texts are kept as typed or as loaded; whether they
  // make a usable file name is decided when a name is built.
  NamingMode Naming = NamingMode::AddThumbSuffix;
  std::string NewWord;
  std::string StartNumber;
  std::string FixedName;
  // Always opposite: change them only through SetWarnOnCollision and
  // SetReplaceWithoutWarning.
  bool WarnOnCollision = true;
  bool ReplaceWithoutWarning = false;

  // Size options.  The values are text and are read as numbers only where used.
  SizeMode SizeRule = SizeMode::PixelsKeepAspect;
  std::string SizePixels = "100";
  std::string SizePercent = "50";
  std::string SizeCentimetres = "10";
  std::string SizeMillimetres = "100";
  std::string CustomWidth = "100";
  std::string CustomHeight = "100";

  // Logo options.  PictureLogoOn and TextLogoOn are never both on: change them
  // only through SetPictureLogoOn and SetTextLogoOn.
  LogoPosition LogoPlace = LogoPosition::BottomLeft;
  bool PictureLogoOn = false;
  std::string PictureLogoFile;       // the file of the latest OK of the logo picker
  bool PictureLogoPicked = false;    // the latest use of the logo picker ended with OK
  std::string PictureLogoPathText;   // what the logo path field shows; only displayed and saved
  bool PictureLogoScaled = false;
  std::string PictureLogoPercent = "20";
  bool TextLogoOn = false;
  std::string TextLogoText = "Тест";
  int32_t TextLogoFontSize = 4;   // "12"
  int32_t TextLogoFontName = 4;   // the fifth font; the GUI selects it when it fills the font list
  int32_t TextLogoFontStyle = ListPosition(FontStyle::Regular);
  int32_t TextLogoColor = 0;      // the custom colour

  // The collision boxes: setting either one gives the other the opposite value.
  void SetWarnOnCollision(bool on);
  void SetReplaceWithoutWarning(bool on);

  // The logo kinds: switching one on switches the other off; switching one off
  // leaves the other as it is.
  void SetPictureLogoOn(bool on);
  void SetTextLogoOn(bool on);

  // Brings a record filled from outside (a settings file, command-line options)
  // back to a valid state: the collision boxes opposite (ReplaceWithoutWarning
  // decides), never both logo kinds (the text logo wins), track-bar values
  // clamped to their ranges, and positions off a fixed list turned into -1.
  // The font position is only checked for being negative, since the font list
  // is the platform's.
  void Normalise();
};

// Clamps of the three track bars.
int32_t ClampJpegQuality(int32_t value);
int32_t ClampPngCompression(int32_t value);
int32_t ClampSharpness(int32_t value);

// -1 for a position outside a list of `length` entries, else the position.
int32_t ListPositionOrNone(int32_t position, int32_t length);

}  // namespace dravonel
