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

#include "settings/ChoiceLists.h"
#include "settings/IniOptions.h"
#include "settings/OutputTarget.h"

namespace dravonel {

struct JobSettings {
  // Where from and where to.  None of these is kept in Setting.dat.
  std::vector<std::string> SourceFiles;
  // Empty, or one entry per source file: the folder under DestinationFolder,
  // relative and without "..", that its output goes into ("" for the
  // destination itself).  Filled when folders are walked with their sub-folders.
  std::vector<std::string> OutputSubfolders;
  // This process's share of SourceFiles: the files at positions p with
  // p % ShardCount == ShardIndex.  The others keep their places in numbering
  // and naming, so that ShardCount processes write what one run would.
  int32_t ShardIndex = 0;
  int32_t ShardCount = 1;
  std::string SourceFolder;
  std::string DestinationFolder;

  // Format options.
  OutputFormat Format = OutputFormat::Jpg;
  BmpBitDepth BmpDepth = BmpBitDepth::Bits24;
  int32_t Quality = 65;     // 0 to 100: JPEG, and WebP and AVIF in its place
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
  int32_t TextLogoFontStyle = ListPosition(TextStyle::Regular);
  int32_t TextLogoColor = 0;      // the custom colour

  // The options kept in Dravonel.ini.
  PhotoOptions Photo;
  BatchOptions Batch;
  WindowOptions Windows;
  FileListOptions FileList;  // the file list window's layout
  VariantOptions Variants;   // the window's output variants

  // What a run writes with these settings.
  OutputTarget Target() const { return TargetOf(Format, Batch.Format); }
  IniOptions Ini() const { return {Photo, Batch, Windows, FileList, Variants}; }
  void TakeIni(const IniOptions& ini) {
    Photo = ini.Photo;
    Batch = ini.Batch;
    Windows = ini.Windows;
    FileList = ini.FileList;
    Variants = ini.Variants;
  }

  // The collision boxes: setting either one gives the other the opposite value.
  void SetWarnOnCollision(bool on);
  void SetReplaceWithoutWarning(bool on);

  // The logo kinds: switching one on switches the other off; switching one off
  // leaves the other as it is.
  void SetPictureLogoOn(bool on);
  void SetTextLogoOn(bool on);

  // The logo path kept in SettingLog.dat, at start-up: when it names an
  // existing file it counts as picked, as if the picker had last ended with
  // OK on it, so a picture logo left on is drawn without a new pick; the path
  // field shows it.  Any other text changes nothing.
  void TakeStoredLogoPath(const std::string& path);

  // Brings a record filled from outside (a settings file, command-line options)
  // back to a valid state: the collision boxes opposite (ReplaceWithoutWarning
  // decides), never both logo kinds (the text logo wins), track-bar values
  // clamped to their ranges, and positions off a fixed list turned into -1.
  // The font position is only checked for being negative, since the font list
  // is the platform's.
  void Normalise();

  friend bool operator==(const JobSettings&, const JobSettings&) = default;
};

// Clamps of the three track bars.
int32_t ClampQuality(int32_t value);
int32_t ClampPngCompression(int32_t value);
int32_t ClampSharpness(int32_t value);

// The GIF writer's choices for the next file: each GIF list position that names
// an entry becomes the choice in force; -1 or a position off its list leaves
// that choice as the previous file had it.
void TakeGifChoices(const JobSettings& settings, GifChoices& inForce);

}  // namespace dravonel
