#pragma once
// Options the four original settings files have no room for, kept in one more
// small text file beside them ("Dravonel.ini"): an INI file in UTF-8 whose
// [Photos] section holds the photo options, whose [Batch] section holds the
// batch options and whose [Windows] section holds where the resizable windows
// were and how they showed, as key=value lines.  The four original files keep their byte
// layout.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Bitmap.h"

namespace dravonel {

inline constexpr std::string_view kIniOptionsFileName = "Dravonel.ini";

// A newer output format that, while set, takes the place of the format
// window's choice (which stays as the user left it).
enum class FormatOverride { None, Webp, WebpLossless, Avif };

// How a custom size W x H frames the picture: stretched to it (the size
// window's own rule), fitted inside it keeping the ratio, filled (covered,
// then cropped to it) or fitted and padded to it with the background.
enum class FitMode { Stretch, Fit, Fill, Pad };
// Where a fill crops: the middle, or where the picture holds the most detail.
enum class CropMode { Centre, Smart };

// How each picture is taken in: turned, converted, flattened, its metadata.
struct PhotoOptions {
  bool AutoOrient = true;      // turn pictures upright by their EXIF orientation
  bool ColourToSrgb = true;    // convert pictures with an embedded ICC profile to sRGB
  bool KeepMetadata = false;   // copy the source's EXIF into JPEG, PNG and TIFF outputs
  bool KeepGps = false;        // with KeepMetadata: keep the GPS tags too
  Rgb Background{255, 255, 255};  // what transparent pixels are composited onto
  bool KeepAlpha = false;      // outputs that can hold an alpha channel keep it
  friend bool operator==(const PhotoOptions&, const PhotoOptions&) = default;
};

// How the batch as a whole runs.
struct BatchOptions {
  bool ShrinkOnly = false;         // a picture already smaller than the target keeps its size
  bool IncludeSubfolders = false;  // a folder given as input is walked with its sub-folders
  FormatOverride Format = FormatOverride::None;
  bool ContinueOnErrors = false;   // the window: a failed file is listed at the end instead of asked about
  bool RefuseDamaged = false;      // a file its decoder warned about is a load failure
  FitMode CustomFit = FitMode::Stretch;
  CropMode Crop = CropMode::Centre;
  std::string NameTemplate;        // when set, names the outputs in place of the name window's rule
  int64_t MaxFileBytes = 0;        // JPEG, WebP, AVIF: the best quality whose file fits; 0: no limit
  bool KeepDates = false;          // outputs get their source's modification time
  bool DateFromExif = false;       // with KeepDates: the capture time where the photo has one
  bool ShrinkOnLoad = false;       // a JPEG much larger than the target is decoded at 1/2, 1/4 or 1/8
  friend bool operator==(const BatchOptions&, const BatchOptions&) = default;
};

// A window's place on the desktop; a width or height of 0 means none kept yet.
struct WindowGeometry {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};
// The preview window: both pictures side by side, or one view split by a slider.
enum class PreviewView { SideBySide, Split };
// The preview window: pictures scaled to fit the window, or at 100 %.
enum class PreviewScale { Fit, Actual };

// How the resizable windows were left, restored at the next start.
struct WindowOptions {
  WindowGeometry PreviewGeometry;
  PreviewView PreviewMode = PreviewView::SideBySide;
  PreviewScale PreviewZoom = PreviewScale::Fit;
  friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

// How the file list window was last laid out.
struct FileListOptions {
  std::string ColumnWidths;  // the columns' widths in pixels, comma-separated, in column order
  friend bool operator==(const FileListOptions&, const FileListOptions&) = default;
};

// The window's output variants (settings/OutputVariants.h), as one line.
struct VariantOptions {
  std::string List;  // "web=web|thumbs=thumbs"; empty: one output, as the windows set it
  friend bool operator==(const VariantOptions&, const VariantOptions&) = default;
};

// Everything Dravonel.ini holds.
struct IniOptions {
  PhotoOptions Photo;
  BatchOptions Batch;
  WindowOptions Windows;
  FileListOptions FileList;
  VariantOptions Variants;
  friend bool operator==(const IniOptions&, const IniOptions&) = default;
};

// The file's text for the options, and the options a text gives.  The
// [FileList] and [Variants] sections are left out while they hold nothing.  Parsing
// never fails: a line, key or value it does not understand leaves that option
// at its default.
// A preset carries the options but not the windows' places nor the variants
// (which name presets): `withWindows` false leaves [Windows], [FileList] and
// [Variants] out.
std::string EncodeIniOptions(const IniOptions& options, bool withWindows = true);
IniOptions DecodeIniOptions(std::string_view text);
// The same over given options: an option the text does not name, or names
// with a value it does not understand, keeps its value.
void DecodeIniOptions(std::string_view text, IniOptions& options);

// "white", "black" or "#rrggbb" (also "rrggbb"), any case; false when the text
// names no colour.  The CLI's --background and the file share this syntax.
bool ParseColour(std::string_view text, Rgb& colour);
std::string FormatColour(Rgb colour);  // "#rrggbb"

// "none", "webp", "webp-lossless", "avif", any case.  The CLI's --format and the
// file share these words.
bool ParseFormatOverride(std::string_view text, FormatOverride& format);
std::string_view FormatOverrideName(FormatOverride format);

// "stretch", "fit", "fill", "pad"; "centre" (also "center"), "smart".
bool ParseFitMode(std::string_view text, FitMode& mode);
std::string_view FitModeName(FitMode mode);
bool ParseCropMode(std::string_view text, CropMode& mode);
std::string_view CropModeName(CropMode mode);

// A file size: a whole number of bytes, or with k (1,000) or M (1,000,000),
// any case, as in "200k"; 0 means no limit.  False for anything else or a
// size beyond 1e15 bytes.
bool ParseByteSize(std::string_view text, int64_t& bytes);
std::string FormatByteSize(int64_t bytes);  // "200k" where it divides, else bytes

// "x,y,w,h" (whole numbers, a size not negative); false for anything else.
bool ParseWindowGeometry(std::string_view text, WindowGeometry& geometry);
std::string FormatWindowGeometry(const WindowGeometry& geometry);

// Reading never fails: a missing, unreadable or damaged file gives the defaults.
IniOptions ReadIniOptions(const std::filesystem::path& folder);
// Writes the file through a temporary file renamed over it, so a failed write
// keeps the previous file.  Throws SettingsFileError with the same
// descriptions as the four original files.
void WriteIniOptions(const IniOptions& options, const std::filesystem::path& folder);

}  // namespace dravonel
