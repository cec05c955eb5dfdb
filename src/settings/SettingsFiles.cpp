/*
 * Turns a job's options into fixed-size binary records and back, and moves those records to and
 * from disk. Saving goes from JobSettings through an Encode function to WriteRecord; loading goes
 * from ReadRecord through a Decode function, so the record's fields are applied after the whole
 * record has been read. Both directions use the same offsets, widths and flag tables below, which
 * together are the file format: changing one changes how existing files are read. Failed system
 * calls leave as SettingsFileError, worded by DescribeFileError. The folder functions at the end
 * pick the file names and add the INI options.
 */
#include "settings/SettingsFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ByteOrder.h"
#include "platform/Cp1251.h"

namespace dravonel {

namespace {

// Offsets in Setting.dat.
constexpr size_t kSizeNoResize = 0, kSizePixels = 1, kSizeCustom = 2, kSizePercent = 3, kSizeCentimetres = 4,
                 kSizeMillimetres = 5;
// A text field is one length byte followed by its characters, so a 10-character field takes 11
// bytes: the pixel size fills 6 to 16 and the custom width starts at 17. The last one, at 61, ends
// at 71, just before the naming flags.
constexpr size_t kTextSizePixels = 6, kTextCustomWidth = 17, kTextCustomHeight = 28, kTextSizePercent = 39,
                 kTextSizeCentimetres = 50, kTextSizeMillimetres = 61;
constexpr size_t kNameThumb = 72, kNameAddWord = 73, kNameAuto = 74, kNameFrom = 75, kNameKeep = 76, kNameFixed = 77;
constexpr size_t kTextNewWord = 78, kTextStartNumber = 94, kTextFixedName = 110;
constexpr size_t kWarnOnCollision = 126, kReplaceWithoutWarning = 127;
constexpr size_t kFormatJpg = 128, kFormatGif = 129, kFormatBmp = 130, kFormatTga = 131, kFormatTif = 132,
                 kFormatPng = 133, kFormatPcx = 134, kFormatIco = 135, kFormatWmf = 136;
// Four-byte integers sit at multiples of four. The format flags end at 136, so bytes 137 to 139
// are filler.
constexpr size_t kFilter = 140, kJpegQuality = 144, kSharpness = 148;
constexpr size_t kLogoTopRight = 152, kLogoTopLeft = 153, kLogoBottomRight = 154, kLogoBottomLeft = 155,
                 kLogoCentre = 156;
constexpr size_t kPictureLogoOn = 157, kTextLogoOn = 158, kLogoUnscaled = 159, kLogoScaled = 160;
// The percent text takes 161 to 164 and the logo text 165 to 420; 421 to 423 are filler before the
// next integer.
constexpr size_t kTextLogoPercent = 161, kTextLogoText = 165;
constexpr size_t kFontSize = 424, kFontName = 428, kFontStyle = 432, kFontColour = 436;
constexpr size_t kBmp1 = 440, kBmp4 = 441, kBmp8 = 442, kBmp16 = 443, kBmp24 = 444, kBmp32 = 445;
// The last integer covers 460 to 463, which brings the record to exactly kMainSettingsRecordSize.
constexpr size_t kGifCompression = 448, kGifDither = 452, kGifPalette = 456, kPngCompression = 460;

// Characters a field can hold, not counting its length byte. 255 is the most that one byte can
// count, so the longest text cannot grow within this format.
constexpr size_t kSizeTextWidth = 10, kNameTextWidth = 15, kPercentTextWidth = 3, kLongTextWidth = 255;

// The radio groups' flags, each group in the loader's order: within a group it
// decides which of several set flags wins.  Encoding and decoding both use them.
template <typename E>
struct Flag {
  size_t offset;
  E choice;
};

// Table order, not offset order, settles a conflict: with the flags at 128 (Jpg) and 129 (Gif)
// both set, Jpg wins because it stands later here.
constexpr Flag<OutputFormat> kFormatFlags[] = {
    {kFormatBmp, OutputFormat::Bmp}, {kFormatGif, OutputFormat::Gif}, {kFormatJpg, OutputFormat::Jpg},
    {kFormatTga, OutputFormat::Tga}, {kFormatTif, OutputFormat::Tif}, {kFormatPng, OutputFormat::Png},
    {kFormatPcx, OutputFormat::Pcx}, {kFormatIco, OutputFormat::Ico}, {kFormatWmf, OutputFormat::Wmf}};
// KeepName stands first, so another naming flag set beside it wins.
constexpr Flag<NamingMode> kNamingFlags[] = {
    {kNameKeep, NamingMode::KeepName},        {kNameAddWord, NamingMode::AddWord},
    {kNameThumb, NamingMode::AddThumbSuffix}, {kNameAuto, NamingMode::NumberAuto},
    {kNameFrom, NamingMode::NumberFrom},      {kNameFixed, NamingMode::FixedNameNumbered}};
constexpr Flag<SizeMode> kSizeFlags[] = {{kSizeCustom, SizeMode::Custom},
                                         {kSizePixels, SizeMode::PixelsKeepAspect},
                                         {kSizeNoResize, SizeMode::NoResize},
                                         {kSizePercent, SizeMode::PercentKeepAspect},
                                         {kSizeCentimetres, SizeMode::CentimetresKeepAspect},
                                         {kSizeMillimetres, SizeMode::MillimetresKeepAspect}};
constexpr Flag<LogoPosition> kLogoPlaceFlags[] = {
    {kLogoTopRight, LogoPosition::TopRight},       {kLogoTopLeft, LogoPosition::TopLeft},
    {kLogoBottomRight, LogoPosition::BottomRight}, {kLogoBottomLeft, LogoPosition::BottomLeft},
    {kLogoCentre, LogoPosition::Centre}};
constexpr Flag<bool> kLogoScaledFlags[] = {{kLogoUnscaled, false}, {kLogoScaled, true}};
constexpr Flag<BmpBitDepth> kBmpDepthFlags[] = {{kBmp1, BmpBitDepth::Bits1},   {kBmp4, BmpBitDepth::Bits4},
                                                {kBmp8, BmpBitDepth::Bits8},   {kBmp16, BmpBitDepth::Bits16},
                                                {kBmp24, BmpBitDepth::Bits24}, {kBmp32, BmpBitDepth::Bits32}};

// ---- encoding ----

void PutShortText(uint8_t* record, size_t offset, size_t width, std::string_view utf8) {
  // Converted before it is cut: Windows-1251 has one byte per character, so the cut falls between
  // characters, while cutting UTF-8 could split one. A 12-digit pixel size keeps its first 10
  // digits.
  std::string bytes = Utf8ToCp1251(utf8);
  if (bytes.size() > width) bytes.resize(width);
  record[offset] = static_cast<uint8_t>(bytes.size());
  // The rest of the field is not written here; it is zero because both encoders start from a
  // zeroed array.
  for (size_t i = 0; i < bytes.size(); ++i) record[offset + 1 + i] = static_cast<uint8_t>(bytes[i]);
}

// The span covers a whole main record, so `record` must point at the start of one, not at a path
// record. The unsigned cast keeps the bits: -1 is stored as four FF bytes and GetInt32 gives -1
// back.
void PutInt32(uint8_t* record, size_t offset, int32_t value) {
  StoreLe32({record, kMainSettingsRecordSize}, offset, static_cast<uint32_t>(value));
}

// Writes every flag of the group, 1 for the current choice and 0 for the others. A value absent
// from the table would leave the group all zero, which GetChoice reads as "keep the current
// choice".
template <typename E, size_t N>
void PutChoice(uint8_t* record, E value, const Flag<E> (&flags)[N]) {
  for (const auto& [offset, choice] : flags) record[offset] = value == choice ? 1 : 0;
}

// ---- decoding ----

std::string GetShortText(const uint8_t* record, size_t offset, size_t width) {
  // A length beyond the width comes only from a foreign or damaged file; the
  // text is cut so that nothing outside the field is read.
  const size_t length = std::min<size_t>(record[offset], width);
  return Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(record + offset + 1), length));
}

int32_t GetInt32(const uint8_t* record, size_t offset) {
  return static_cast<int32_t>(LoadLe32({record, kMainSettingsRecordSize}, offset));
}

// The last choice, in the loader's order, whose flag is set wins.  A group
// with no flag set keeps its current choice: every later step can then rely on
// each radio group having exactly one choice.
template <typename E, size_t N>
void GetChoice(const uint8_t* record, E& field, const Flag<E> (&flags)[N]) {
  // The loop goes on after a set flag; stopping at the first one would reverse which choice wins.
  for (const auto& [offset, choice] : flags) {
    if (record[offset] != 0) field = choice;
  }
}

// For options chosen from a fixed list: the stored number may be anything, so it is checked
// against the list before it reaches the settings.
template <typename List>
int32_t GetListPosition(const uint8_t* record, size_t offset, const List& list) {
  return ListPositionOrNone(GetInt32(record, offset), list);
}

}  // namespace

std::string DescribeFileError(int error, bool creating) {
  switch (error) {
    case ENOENT:
      // Creating fails this way only when a folder of the path is missing.
      return creating ? "Invalid filename" : "File not found";
    // The path itself is unusable: a file stands where a folder is needed, a name is too long, or
    // symbolic links run in a circle.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    // Besides missing permissions this covers a read-only file system, a folder opened for writing
    // and the file of a running program.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    // Other errors keep their number so they can be told apart; EIO, 5 on Linux, becomes "I/O
    // error 5".
    default:
      return "I/O error " + std::to_string(error);
  }
}

namespace {

// ---- files ----

[[noreturn]] void ThrowErrno(int error, bool creating = false) {
  throw SettingsFileError(DescribeFileError(error, creating));
}

// Owns one descriptor and closes it when an exception leaves the function. It may hold the -1 of a
// failed open, which the destructor skips. Copying is off because two owners would close the same
// descriptor twice.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  // Closes and reports a failure the system only tells at closing.
  void Close() {
    const int fd = fd_;
    // Cleared before closing, so that the destructor does not close the number again if this
    // throws; by then it could belong to another file.
    fd_ = -1;
    // An interrupted close is not counted as a failure: Linux has released the descriptor by then,
    // and a second try could hit a reused number.
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
  }

 private:
  int fd_;
};

// Reads the first `size` bytes of an existing file.  nullopt when there is no
// file (a folder of that name does not count as one).
template <size_t Size>
std::optional<std::array<uint8_t, Size>> ReadRecord(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    // ENOTDIR means a parent in the path is a plain file, so nothing can exist there either. Other
    // failures, such as a folder that may not be searched, are thrown and not taken for a missing
    // file.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowErrno(errno);
  }
  if (S_ISDIR(info.st_mode)) return std::nullopt;

  FileHandle handle(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (handle.get() < 0) ThrowErrno(errno);
  std::array<uint8_t, Size> record{};
  size_t done = 0;
  // One pread may return fewer bytes than asked, so reading goes on from `done` until the record
  // is full. Reaching the end first means the file is too short; bytes after the record are not
  // looked at.
  while (done < Size) {
    const ssize_t n = ::pread(handle.get(), record.data() + done, Size - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) throw SettingsFileError("Read beyond end of file");
    done += static_cast<size_t>(n);
  }
  handle.Close();
  return record;
}

// Writes the record over the start of the file, creating it when missing and
// leaving any longer tail as it was.
void WriteRecord(const std::filesystem::path& file, std::span<const uint8_t> record) {
  // There is no O_TRUNC, which is what keeps a longer file's tail. The mode 0666 applies to a new
  // file and is reduced by the process's umask.
  FileHandle handle(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (handle.get() < 0) ThrowErrno(errno, /*creating=*/true);
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t n =
        ::pwrite(handle.get(), record.data() + done, record.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // No progress without an error would repeat forever, so it is reported as a full disk.
    if (n == 0) throw SettingsFileError("Disk full");
    done += static_cast<size_t>(n);
  }
  // Closed explicitly because some file systems report a failed write only now, and the destructor
  // would drop that error.
  handle.Close();
}

}  // namespace

std::array<uint8_t, kMainSettingsRecordSize> EncodeSettingsRecord(const JobSettings& s) {
  // Zeroed first, so filler and unused text bytes do not carry stray memory into the file.
  std::array<uint8_t, kMainSettingsRecordSize> bytes{};
  uint8_t* r = bytes.data();

  PutChoice(r, s.Format, kFormatFlags);
  PutInt32(r, kFilter, s.Filter);
  PutInt32(r, kJpegQuality, s.Quality);
  PutInt32(r, kSharpness, s.Sharpness);

  PutChoice(r, s.Naming, kNamingFlags);
  PutShortText(r, kTextNewWord, kNameTextWidth, s.NewWord);
  PutShortText(r, kTextStartNumber, kNameTextWidth, s.StartNumber);
  PutShortText(r, kTextFixedName, kNameTextWidth, s.FixedName);
  r[kWarnOnCollision] = s.WarnOnCollision ? 1 : 0;
  r[kReplaceWithoutWarning] = s.ReplaceWithoutWarning ? 1 : 0;

  PutChoice(r, s.SizeRule, kSizeFlags);
  PutShortText(r, kTextSizePixels, kSizeTextWidth, s.SizePixels);
  PutShortText(r, kTextCustomWidth, kSizeTextWidth, s.CustomWidth);
  PutShortText(r, kTextCustomHeight, kSizeTextWidth, s.CustomHeight);
  PutShortText(r, kTextSizePercent, kSizeTextWidth, s.SizePercent);
  PutShortText(r, kTextSizeCentimetres, kSizeTextWidth, s.SizeCentimetres);
  PutShortText(r, kTextSizeMillimetres, kSizeTextWidth, s.SizeMillimetres);

  PutChoice(r, s.LogoPlace, kLogoPlaceFlags);
  r[kPictureLogoOn] = s.PictureLogoOn ? 1 : 0;
  r[kTextLogoOn] = s.TextLogoOn ? 1 : 0;
  PutChoice(r, s.PictureLogoScaled, kLogoScaledFlags);
  PutShortText(r, kTextLogoPercent, kPercentTextWidth, s.PictureLogoPercent);
  PutShortText(r, kTextLogoText, kLongTextWidth, s.TextLogoText);

  PutInt32(r, kFontSize, s.TextLogoFontSize);
  PutInt32(r, kFontName, s.TextLogoFontName);
  PutInt32(r, kFontStyle, s.TextLogoFontStyle);
  PutInt32(r, kFontColour, s.TextLogoColor);

  PutChoice(r, s.BmpDepth, kBmpDepthFlags);

  PutInt32(r, kGifCompression, s.GifCompressionKind);
  PutInt32(r, kGifDither, s.GifDither);
  PutInt32(r, kGifPalette, s.GifPalette);
  PutInt32(r, kPngCompression, s.PngCompression);
  return bytes;
}

void DecodeSettingsRecord(std::span<const uint8_t> record, JobSettings& s) {
  // Checked before the first assignment: the helpers below read at fixed offsets without looking
  // at the size, and a short record must leave `s` as it was.
  if (record.size() < kMainSettingsRecordSize) throw SettingsFileError("Read beyond end of file");
  const uint8_t* r = record.data();

  GetChoice(r, s.Format, kFormatFlags);
  s.Filter = GetListPosition(r, kFilter, kResampleFilterList);
  // Numbers from the file may lie outside the track bars' ranges, so they are clamped on the way
  // in; encoding writes them as they are.
  s.Quality = ClampQuality(GetInt32(r, kJpegQuality));
  s.Sharpness = ClampSharpness(GetInt32(r, kSharpness));

  GetChoice(r, s.Naming, kNamingFlags);
  // Kept as stored, whatever characters they hold: a text that cannot be a
  // file name is refused when a name is built from it, not here.
  s.NewWord = GetShortText(r, kTextNewWord, kNameTextWidth);
  s.StartNumber = GetShortText(r, kTextStartNumber, kNameTextWidth);
  s.FixedName = GetShortText(r, kTextFixedName, kNameTextWidth);

  // The setters are used here, not the plain fields, so that the rules tying the two boxes
  // together also hold for a file with both flags set. Their order therefore matters.
  s.SetWarnOnCollision(r[kWarnOnCollision] != 0);
  s.SetReplaceWithoutWarning(r[kReplaceWithoutWarning] != 0);

  GetChoice(r, s.SizeRule, kSizeFlags);
  s.SizePixels = GetShortText(r, kTextSizePixels, kSizeTextWidth);
  s.CustomWidth = GetShortText(r, kTextCustomWidth, kSizeTextWidth);
  s.CustomHeight = GetShortText(r, kTextCustomHeight, kSizeTextWidth);
  s.SizePercent = GetShortText(r, kTextSizePercent, kSizeTextWidth);
  s.SizeCentimetres = GetShortText(r, kTextSizeCentimetres, kSizeTextWidth);
  s.SizeMillimetres = GetShortText(r, kTextSizeMillimetres, kSizeTextWidth);

  GetChoice(r, s.LogoPlace, kLogoPlaceFlags);

  // Switching one kind on switches the other off, so with both stored on the
  // text logo, set last, wins.
  s.SetPictureLogoOn(r[kPictureLogoOn] != 0);
  s.SetTextLogoOn(r[kTextLogoOn] != 0);

  GetChoice(r, s.PictureLogoScaled, kLogoScaledFlags);
  s.PictureLogoPercent = GetShortText(r, kTextLogoPercent, kPercentTextWidth);
  s.TextLogoText = GetShortText(r, kTextLogoText, kLongTextWidth);

  s.TextLogoFontSize = GetListPosition(r, kFontSize, kFontSizeList);
  // The font list is the platform's: the position is kept as stored.
  s.TextLogoFontName = GetInt32(r, kFontName);
  s.TextLogoFontStyle = GetListPosition(r, kFontStyle, kFontStyleList);
  s.TextLogoColor = GetListPosition(r, kFontColour, kColourList);

  GetChoice(r, s.BmpDepth, kBmpDepthFlags);

  s.GifCompressionKind = GetListPosition(r, kGifCompression, kGifCompressionList);
  s.GifDither = GetListPosition(r, kGifDither, kGifDitherList);
  s.GifPalette = GetListPosition(r, kGifPalette, kGifPaletteList);
  s.PngCompression = ClampPngCompression(GetInt32(r, kPngCompression));

  // The record may have been broken before loading; the loaded flags decide.
  s.Normalise();
}

// The record is a single text field at offset 0: one length byte and up to 255 characters make the
// 256 bytes. A longer path loses its end.
std::array<uint8_t, kPathRecordSize> EncodePathRecord(std::string_view path) {
  std::array<uint8_t, kPathRecordSize> bytes{};
  PutShortText(bytes.data(), 0, kLongTextWidth, path);
  return bytes;
}

std::string DecodePathRecord(std::span<const uint8_t> record) {
  if (record.size() < kPathRecordSize) throw SettingsFileError("Read beyond end of file");
  return GetShortText(record.data(), 0, kLongTextWidth);
}

// A failed or short read throws before decoding starts, so `settings` is then unchanged.
bool ReadSettingsFile(JobSettings& settings, const std::filesystem::path& file) {
  const auto record = ReadRecord<kMainSettingsRecordSize>(file);
  if (!record) return false;
  DecodeSettingsRecord(*record, settings);
  return true;
}

void WriteSettingsFile(const JobSettings& settings, const std::filesystem::path& file) {
  WriteRecord(file, EncodeSettingsRecord(settings));
}

// A file holding an empty path gives an empty string, which is distinct from the nullopt of a
// missing file.
std::optional<std::string> ReadPathFile(const std::filesystem::path& file) {
  const auto record = ReadRecord<kPathRecordSize>(file);
  if (!record) return std::nullopt;
  return DecodePathRecord(*record);
}

void WritePathFile(const std::filesystem::path& file, std::string_view path) {
  WriteRecord(file, EncodePathRecord(path));
}

// The result speaks for Setting.dat alone: on false, or when this throws, the INI options have
// already been taken into `settings`.
bool ReadFromFileSettings(JobSettings& settings, const std::filesystem::path& folder) {
  // First, since it never fails: a damaged Setting.dat must not cost these options.
  settings.TakeIni(ReadIniOptions(folder));
  return ReadSettingsFile(settings, folder / kSettingsFileName);
}
// If writing Setting.dat throws, the INI file is not written and keeps its earlier contents.
void WriteToFileSettings(const JobSettings& settings, const std::filesystem::path& folder) {
  WriteSettingsFile(settings, folder / kSettingsFileName);
  WriteIniOptions(settings.Ini(), folder);
}

std::optional<std::string> ReadFromFileSettingsIst(const std::filesystem::path& folder) {
  return ReadPathFile(folder / kSourceFolderFileName);
}
void WriteToFileSettingsIst(const JobSettings& settings, const std::filesystem::path& folder) {
  WritePathFile(folder / kSourceFolderFileName, settings.SourceFolder);
}

std::optional<std::string> ReadFromFileSettingsPol(const std::filesystem::path& folder) {
  return ReadPathFile(folder / kDestinationFolderFileName);
}
void WriteToFileSettingsPol(const JobSettings& settings, const std::filesystem::path& folder) {
  WritePathFile(folder / kDestinationFolderFileName, settings.DestinationFolder);
}

std::optional<std::string> ReadFromFileSettingsLog(const std::filesystem::path& folder) {
  return ReadPathFile(folder / kLogoPathFileName);
}
// The Setting.dat record holds the picture logo's switch, scaling, percent and place but not its
// path, which is why the path has a file of its own.
void WriteToFileSettingsLog(const JobSettings& settings, const std::filesystem::path& folder) {
  WritePathFile(folder / kLogoPathFileName, settings.PictureLogoPathText);
}

}  // namespace dravonel
