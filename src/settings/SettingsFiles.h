#pragma once
// The four settings files: Setting.dat keeps the dialog options (one 464-byte
// record); SettingIst.dat, SettingPol.dat and SettingLog.dat each keep one
// path (a 256-byte record) that only becomes the starting place of a picker.
// Texts in the files are Windows-1251, in memory UTF-8.
//
// The folder is the caller's: the GUI passes its executable's folder, tests
// and the command-line program may pass any other.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/JobSettings.h"

namespace dravonel {

// A settings file that could not be read or written.  what() is the
// description the user sees (followed by a full stop in the error box):
// "File not found", "Invalid filename", "Too many open files",
// "File access denied", "Read beyond end of file", "Disk full" or
// "I/O error <errno>".
class SettingsFileError : public std::runtime_error {
 public:
  explicit SettingsFileError(const std::string& description) : std::runtime_error(description) {}
};

// The description for a failed system call's errno; `creating` tells a
// missing folder of a new file's path from a missing file.
std::string DescribeFileError(int error, bool creating = false);

inline constexpr size_t kMainSettingsRecordSize = 464;
inline constexpr size_t kPathRecordSize = 256;

inline constexpr std::string_view kSettingsFileName = "Setting.dat";
inline constexpr std::string_view kSourceFolderFileName = "SettingIst.dat";
inline constexpr std::string_view kDestinationFolderFileName = "SettingPol.dat";
inline constexpr std::string_view kLogoPathFileName = "SettingLog.dat";

// --- Records as bytes -------------------------------------------------------

// Texts are cut to their field widths; filler and unused text bytes are 0.
std::array<uint8_t, kMainSettingsRecordSize> EncodeSettingsRecord(const JobSettings& settings);

// Applies the first 464 bytes to `settings` as the loader does: a radio group
// takes the last of its choices whose flag is set and keeps its current choice
// when none is; the collision boxes and logo kinds follow their rules; track
// bars are clamped; a position off a fixed list becomes -1; a text whose length
// byte exceeds its width is cut to the width.  Fields not kept in the file are
// untouched.  Throws SettingsFileError("Read beyond end of file") and changes
// nothing when fewer than 464 bytes are given.
void DecodeSettingsRecord(std::span<const uint8_t> record, JobSettings& settings);

std::array<uint8_t, kPathRecordSize> EncodePathRecord(std::string_view path);
// Throws SettingsFileError("Read beyond end of file") when fewer than 256 bytes are given.
std::string DecodePathRecord(std::span<const uint8_t> record);

// --- Files at any path -------------------------------------------------------

// Reading: no file there (or a folder of that name) returns false / nullopt and
// changes nothing.  The file is opened for reading and writing, so a file that
// may not be written is refused with "File access denied".
// Writing: an existing file is overwritten in its first bytes and never
// shortened; a missing one is created.  Failures throw SettingsFileError.
bool ReadSettingsFile(JobSettings& settings, const std::filesystem::path& file);
void WriteSettingsFile(const JobSettings& settings, const std::filesystem::path& file);
std::optional<std::string> ReadPathFile(const std::filesystem::path& file);
void WritePathFile(const std::filesystem::path& file, std::string_view path);

// --- The four files in their folder -------------------------------------------

// Setting.dat, with Dravonel.ini beside it.
bool ReadFromFileSettings(JobSettings& settings, const std::filesystem::path& folder);
void WriteToFileSettings(const JobSettings& settings, const std::filesystem::path& folder);

// The path files give back the stored text; it only becomes a picker's
// starting place and restores no field.  The callers write them only when the
// field is not empty.
std::optional<std::string> ReadFromFileSettingsIst(const std::filesystem::path& folder);
void WriteToFileSettingsIst(const JobSettings& settings, const std::filesystem::path& folder);  // SourceFolder
// Used as stored: on a case-sensitive file system a lowered path names another folder.
std::optional<std::string> ReadFromFileSettingsPol(const std::filesystem::path& folder);
void WriteToFileSettingsPol(const JobSettings& settings, const std::filesystem::path& folder);  // DestinationFolder
std::optional<std::string> ReadFromFileSettingsLog(const std::filesystem::path& folder);
void WriteToFileSettingsLog(const JobSettings& settings, const std::filesystem::path& folder);  // PictureLogoPathText

}  // namespace dravonel
