#pragma once
// The INI text that Dravonel.ini and the preset files are made of: UTF-8,
// "[Section]" lines, "Key=value" lines, ";" and "#" comments.  Reading is
// forgiving (a line it does not understand is passed over); the readers decide
// what each value means.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravonel::ini {

std::string_view Trim(std::string_view text);  // blanks, tabs and carriage returns at both ends
bool EqualNoCase(std::string_view a, std::string_view b);  // ASCII letters only

// A text value on one line: what a line break would cut off is left out, so
// the file always reads back as written.
std::string SingleLine(std::string_view value);

// "true", "1", "on", "yes" and "false", "0", "off", "no", any case.
bool ParseBool(std::string_view text, bool& value);

// Calls `take` for every "name=value" line under a section, in the order of
// the text, with the section, name and value trimmed.  A leading UTF-8 byte
// order mark is skipped.
void ForEachValue(std::string_view text,
                  const std::function<void(std::string_view section, std::string_view name, std::string_view value)>& take);

// A small text file read whole.  A FIFO, device or folder of that name is
// Missing and never opened for reading; a file past `maxBytes` is TooLarge and
// read no further; a failed read is Unreadable, with its description
// (DescribeFileError's words).
enum class SmallFileStatus { Read, Missing, TooLarge, Unreadable };
struct SmallFile {
  SmallFileStatus status = SmallFileStatus::Missing;
  std::string text;
  std::string reason;
};
SmallFile ReadSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Writes `text` to `temp`, then renames it over `file`, so a failed write
// keeps the previous file.  Throws SettingsFileError; the temporary file is
// removed on failure.
void ReplaceFile(const std::filesystem::path& file, const std::filesystem::path& temp, std::string_view text);

}  // namespace dravonel::ini
