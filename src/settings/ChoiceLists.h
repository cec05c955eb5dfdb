#pragma once
// Every list entry and radio choice of the options, declared once: the
// enumerator (or value) a step acts on, the caption a dialog shows and the
// keyword the command line takes.  Russian captions are marked for translation
// under the context "choices".  A list entry's position is its index in its
// list; the settings files, the run, the command line and the dialogs all look
// entries up here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Bitmap.h"
#include "platform/ListChoices.h"
#include "platform/Translatable.h"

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

template <typename T>
struct Choice {
  T value;
  std::string_view caption;
  std::string_view keyword;    // lower case
  std::string_view alias = {};  // a second keyword the command line also takes
};

inline constexpr int32_t kNoListEntry = -1;

template <typename E>
constexpr int32_t ListPosition(E entry) {
  return static_cast<int32_t>(entry);
}

template <typename T, size_t N>
constexpr int32_t ListLength(const std::array<T, N>&) {
  return static_cast<int32_t>(N);
}

// -1 for a position outside a list of `length` entries, else the position.
constexpr int32_t ListPositionOrNone(int32_t position, int32_t length) {
  return position >= 0 && position < length ? position : kNoListEntry;
}
template <typename T, size_t N>
constexpr int32_t ListPositionOrNone(int32_t position, const std::array<T, N>& list) {
  return ListPositionOrNone(position, ListLength(list));
}

// The entry at a list position; nullptr for -1 or a position off the list.
template <typename T, size_t N>
constexpr const T* ListEntryAt(const std::array<T, N>& list, int32_t position) {
  return ListPositionOrNone(position, list) == kNoListEntry ? nullptr : &list[static_cast<size_t>(position)];
}

// The value of the entry at a list position; nothing for -1 or a position off the list.
template <typename T, size_t N>
constexpr std::optional<T> ValueAt(const std::array<Choice<T>, N>& list, int32_t position) {
  const Choice<T>* entry = ListEntryAt(list, position);
  return entry ? std::optional<T>(entry->value) : std::nullopt;
}

// The declaration of a radio choice.
template <typename E, size_t N>
constexpr const Choice<E>& ChoiceFor(const std::array<Choice<E>, N>& group, E value) {
  for (const Choice<E>& c : group) {
    if (c.value == value) return c;
  }
  return group[0];  // unreachable: every group declares all its enumerators
}

template <typename E, size_t N>
constexpr bool ValuesArePositions(const std::array<Choice<E>, N>& list) {
  for (size_t i = 0; i < N; ++i) {
    if (ListPosition(list[i].value) != static_cast<int32_t>(i)) return false;
  }
  return true;
}

// ---- Lists --------------------------------------------------------------------

inline constexpr std::array<Choice<ResampleFilter>, 8> kResampleFilterList = {{
    {ResampleFilter::Box, "BOX Filter", "box"},
    {ResampleFilter::Hermite, "Hermite Filter", "hermite"},
    {ResampleFilter::Triangle, "Triangle Filter", "triangle"},
    {ResampleFilter::Bell, "Bell Filter", "bell"},
    {ResampleFilter::BSpline, "B-Spline Filter", "bspline"},
    {ResampleFilter::Lanczos3, "Lanczos 3 Filter", "lanczos3"},
    {ResampleFilter::Mitchell, "Mitchell Filter", "mitchell"},
    {ResampleFilter::NoFilter, DRAVONEL_TRANSLATABLE("choices", "Без фильтра"), "none"},
}};

inline constexpr std::array<Choice<GifPaletteMode>, kGifPaletteModeCount> kGifPaletteList = {{
    {GifPaletteMode::Windows20, DRAVONEL_TRANSLATABLE("choices", "Системная Windows (20 цветов)"), "windows20"},
    {GifPaletteMode::WindowsHalftone256, DRAVONEL_TRANSLATABLE("choices", "Полутоновая Windows (256 цветов)"), "halftone256"},
    {GifPaletteMode::WindowsGray4, DRAVONEL_TRANSLATABLE("choices", "Серая Windows (4 цвета)"), "gray4"},
    {GifPaletteMode::BlackWhite, DRAVONEL_TRANSLATABLE("choices", "Чёрно-Белая"), "blackwhite"},
    {GifPaletteMode::Gray256, DRAVONEL_TRANSLATABLE("choices", "Серая (256 оттенков)"), "gray256"},
    {GifPaletteMode::Netscape, DRAVONEL_TRANSLATABLE("choices", "Netscape (256 цветов)"), "netscape"},
    {GifPaletteMode::OptimizedWindows256, DRAVONEL_TRANSLATABLE("choices", "Оптимизированная Windows (256 цветов)"), "optimized"},
}};

inline constexpr std::array<Choice<GifDitherMode>, kGifDitherModeCount> kGifDitherList = {{
    {GifDitherMode::FloydSteinberg, "Floyd Steinberg", "floyd-steinberg"},
    {GifDitherMode::Stucki, "Stucki", "stucki"},
    {GifDitherMode::Sierra, "Sierra", "sierra"},
    {GifDitherMode::JarvisJudiceNinke, "Jarvis, Judice & Ninke", "jarvis"},
    {GifDitherMode::StevensonArce, "Stevenson & Arche", "stevenson-arce"},
    {GifDitherMode::Burkes, "Burkes", "burkes"},
    {GifDitherMode::Nearest, "Nearest", "nearest"},
}};

inline constexpr std::array<Choice<GifCompression>, kGifCompressionCount> kGifCompressionList = {{
    {GifCompression::Lzw, "LZW", "lzw"},
    {GifCompression::Rle, "RLE", "rle"},
}};

// Text-logo lists.  The font list is the platform's and has no fixed length.
// A size's value is its whole number of points.
inline constexpr std::array<Choice<int>, 16> kFontSizeList = {{
    {8, "8", "8"},    {9, "9", "9"},    {10, "10", "10"}, {11, "11", "11"}, {12, "12", "12"}, {14, "14", "14"},
    {16, "16", "16"}, {18, "18", "18"}, {20, "20", "20"}, {22, "22", "22"}, {24, "24", "24"}, {26, "26", "26"},
    {28, "28", "28"}, {36, "36", "36"}, {48, "48", "48"}, {72, "72", "72"},
}};

inline constexpr std::array<Choice<TextStyle>, 4> kFontStyleList = {{
    {TextStyle::Regular, DRAVONEL_TRANSLATABLE("choices", "Обычный"), "regular"},
    {TextStyle::Bold, DRAVONEL_TRANSLATABLE("choices", "Полужирный"), "bold"},
    {TextStyle::Italic, DRAVONEL_TRANSLATABLE("choices", "Курсив"), "italic"},
    {TextStyle::Underlined, DRAVONEL_TRANSLATABLE("choices", "Подчёркнутый"), "underline", "underlined"},
}};

static_assert(ValuesArePositions(kResampleFilterList));
static_assert(ValuesArePositions(kGifPaletteList));
static_assert(ValuesArePositions(kGifDitherList));
static_assert(ValuesArePositions(kGifCompressionList));
static_assert(ValuesArePositions(kFontStyleList));

struct ColourChoice {
  std::string_view caption;
  std::string_view keyword;  // the command line's name of a fixed colour; empty for the others
  // Entry 0 is the custom colour (black until the user picks one).  Entries 1
  // to 20 are fixed colours.  Entries 21 to 47 follow the desktop's colour of
  // the interface element whose system-colour index is given; `colour` is then
  // that element's colour in a classic light theme, used where no desktop
  // palette is at hand.
  Rgb colour;
  int systemColourIndex;  // -1 for entries 0 to 20

  constexpr bool fixed() const { return systemColourIndex < 0 && caption != "Custom..."; }
};

inline constexpr std::array<ColourChoice, 48> kColourList = {{
    {"Custom...", "", {0, 0, 0}, -1},
    {"clBlack", "black", {0, 0, 0}, -1},
    {"clMaroon", "maroon", {128, 0, 0}, -1},
    {"clGreen", "green", {0, 128, 0}, -1},
    {"clOlive", "olive", {128, 128, 0}, -1},
    {"clNavy", "navy", {0, 0, 128}, -1},
    {"clPurple", "purple", {128, 0, 128}, -1},
    {"clTeal", "teal", {0, 128, 128}, -1},
    {"clGray", "gray", {128, 128, 128}, -1},
    {"clSilver", "silver", {192, 192, 192}, -1},
    {"clRed", "red", {255, 0, 0}, -1},
    {"clLime", "lime", {0, 255, 0}, -1},
    {"clYellow", "yellow", {255, 255, 0}, -1},
    {"clBlue", "blue", {0, 0, 255}, -1},
    {"clFuchsia", "fuchsia", {255, 0, 255}, -1},
    {"clAqua", "aqua", {0, 255, 255}, -1},
    {"clWhite", "white", {255, 255, 255}, -1},
    {"clMoneyGreen", "", {192, 220, 192}, -1},
    {"clSkyBlue", "", {166, 202, 240}, -1},
    {"clCream", "", {255, 251, 240}, -1},
    {"clMedGray", "", {160, 160, 164}, -1},
    {"clActiveBorder", "", {212, 208, 200}, 10},
    {"clActiveCaption", "", {10, 36, 106}, 2},
    {"clAppWorkSpace", "", {128, 128, 128}, 12},
    {"clBackground", "", {58, 110, 165}, 1},
    {"clBtnFace", "", {212, 208, 200}, 15},
    {"clBtnHighlight", "", {255, 255, 255}, 20},
    {"clBtnShadow", "", {128, 128, 128}, 16},
    {"clBtnText", "", {0, 0, 0}, 18},
    {"clCaptionText", "", {255, 255, 255}, 9},
    {"clGradientActiveCaption", "", {166, 202, 240}, 27},
    {"clGradientInactiveCaption", "", {192, 192, 192}, 28},
    {"clGrayText", "", {128, 128, 128}, 17},
    {"clHighlight", "", {10, 36, 106}, 13},
    {"clHighlightText", "", {255, 255, 255}, 14},
    {"clInactiveBorder", "", {212, 208, 200}, 11},
    {"clInactiveCaption", "", {128, 128, 128}, 3},
    {"clInactiveCaptionText", "", {212, 208, 200}, 19},
    {"clInfoBk", "", {255, 255, 225}, 24},
    {"clInfoText", "", {0, 0, 0}, 23},
    {"clMenu", "", {212, 208, 200}, 4},
    {"clMenuText", "", {0, 0, 0}, 7},
    {"clScrollBar", "", {212, 208, 200}, 0},
    {"cl3DDkShadow", "", {64, 64, 64}, 21},
    {"cl3DLight", "", {212, 208, 200}, 22},
    {"clWindow", "", {255, 255, 255}, 5},
    {"clWindowFrame", "", {0, 0, 0}, 6},
    {"clWindowText", "", {0, 0, 0}, 8},
}};

// The colours of the colour list, entry 0 black and entries 21 to 47 in the
// classic light theme; a desktop program replaces those with its palette.
constexpr std::array<Rgb, 48> DefaultColourList() {
  std::array<Rgb, 48> colours{};
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = kColourList[i].colour;
  return colours;
}

// ---- Radio groups -----------------------------------------------------------------

// In the order the command line lists them and the run tries the formats.
inline constexpr std::array<Choice<OutputFormat>, 9> kOutputFormatChoices = {{
    {OutputFormat::Bmp, DRAVONEL_TRANSLATABLE("choices", "Файл BMP"), "bmp"},
    {OutputFormat::Jpg, DRAVONEL_TRANSLATABLE("choices", "Файл JPG"), "jpg", "jpeg"},
    {OutputFormat::Gif, DRAVONEL_TRANSLATABLE("choices", "Файл GIF"), "gif"},
    {OutputFormat::Tga, DRAVONEL_TRANSLATABLE("choices", "Файл TGA"), "tga"},
    {OutputFormat::Tif, DRAVONEL_TRANSLATABLE("choices", "Файл TIF"), "tif", "tiff"},
    {OutputFormat::Png, DRAVONEL_TRANSLATABLE("choices", "Файл PNG"), "png"},
    {OutputFormat::Pcx, DRAVONEL_TRANSLATABLE("choices", "Файл PCX"), "pcx"},
    {OutputFormat::Ico, DRAVONEL_TRANSLATABLE("choices", "Файл ICO"), "ico"},
    {OutputFormat::Wmf, DRAVONEL_TRANSLATABLE("choices", "Файл WMF"), "wmf"},
}};

inline constexpr std::array<Choice<BmpBitDepth>, 6> kBmpDepthChoices = {{
    {BmpBitDepth::Bits1, DRAVONEL_TRANSLATABLE("choices", "1 бит"), "1"},
    {BmpBitDepth::Bits4, DRAVONEL_TRANSLATABLE("choices", "4 бита"), "4"},
    {BmpBitDepth::Bits8, DRAVONEL_TRANSLATABLE("choices", "8 бит"), "8"},
    {BmpBitDepth::Bits16, DRAVONEL_TRANSLATABLE("choices", "16 бит"), "16"},
    {BmpBitDepth::Bits24, DRAVONEL_TRANSLATABLE("choices", "24 бита"), "24"},
    {BmpBitDepth::Bits32, DRAVONEL_TRANSLATABLE("choices", "32 бита"), "32"},
}};

// The keywords lead the command line's size rules (px:N, …, none).  A "&"
// in a caption marks the choice's access key in the dialog.
inline constexpr std::array<Choice<SizeMode>, 6> kSizeModeChoices = {{
    {SizeMode::PixelsKeepAspect, DRAVONEL_TRANSLATABLE("choices", "С сохранением пропорций (размер в &пикселях)"), "px"},
    {SizeMode::PercentKeepAspect, DRAVONEL_TRANSLATABLE("choices", "С сохранением пропорций (размер в п&роцентах)"), "percent"},
    {SizeMode::CentimetresKeepAspect, DRAVONEL_TRANSLATABLE("choices", "С сохранением пропорций (размер в &сантиметрах)"), "cm"},
    {SizeMode::MillimetresKeepAspect, DRAVONEL_TRANSLATABLE("choices", "С сохранением пропорций (размер в &миллиметрах)"), "mm"},
    {SizeMode::Custom, DRAVONEL_TRANSLATABLE("choices", "П&ользовательский"), "custom"},
    {SizeMode::NoResize, DRAVONEL_TRANSLATABLE("choices", "&Без изменения размера (только преобразование)"), "none"},
}};

// The keywords lead the command line's naming rules (thumb, …, fixed:NAME).
// The FixedNameNumbered caption's second line is a label of its own.
inline constexpr std::array<Choice<NamingMode>, 6> kNamingModeChoices = {{
    {NamingMode::AddThumbSuffix, DRAVONEL_TRANSLATABLE("choices", "Автоматически &добавлять к имени файла слово trumb"), "thumb"},
    {NamingMode::NumberAuto, DRAVONEL_TRANSLATABLE("choices", "Автоматически заменять имена файлов порядковым &номером"), "number"},
    {NamingMode::NumberFrom, DRAVONEL_TRANSLATABLE("choices", "Начинать заменять имена файлов с  &цифры:"), "from"},
    {NamingMode::AddWord, DRAVONEL_TRANSLATABLE("choices", "Автоматически добавлять к имени &слово:"), "word"},
    {NamingMode::FixedNameNumbered, DRAVONEL_TRANSLATABLE("choices", "Заменять имя файла &этим именем"), "fixed"},
    {NamingMode::KeepName, DRAVONEL_TRANSLATABLE("choices", "Не &изменять название файла "), "keep"},
}};

inline constexpr std::array<Choice<LogoPosition>, 5> kLogoPositionChoices = {{
    {LogoPosition::TopLeft, DRAVONEL_TRANSLATABLE("choices", "Вверху слева"), "top-left"},
    {LogoPosition::TopRight, DRAVONEL_TRANSLATABLE("choices", "Вверху справа"), "top-right"},
    {LogoPosition::Centre, DRAVONEL_TRANSLATABLE("choices", "По центру"), "centre", "center"},
    {LogoPosition::BottomLeft, DRAVONEL_TRANSLATABLE("choices", "Внизу слева"), "bottom-left"},
    {LogoPosition::BottomRight, DRAVONEL_TRANSLATABLE("choices", "Внизу справа"), "bottom-right"},
}};

}  // namespace dravonel
