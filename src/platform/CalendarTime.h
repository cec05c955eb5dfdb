#pragma once
// A moment as a calendar and a clock show it (no time zone), for the dates
// that go into output names: a camera's capture time or a file's local
// modification time.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace dravonel {

struct CalendarTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CalendarTime&) const = default;
};

// True for a real date of the years 1..9999 with a time of day 00:00:00..23:59:59.
bool IsValidCalendarTime(const CalendarTime& time);
// The day of the year, 1..366, of a valid time.
int DayOfYear(const CalendarTime& time);

// An EXIF date and time, "YYYY:MM:DD HH:MM:SS"; trailing NULs and spaces are
// ignored.  Nothing for any other text or an impossible date (cameras write
// "0000:00:00 00:00:00" or blanks when their clock was never set).
std::optional<CalendarTime> ParseExifDateTime(std::string_view text);

// `seconds` since 1970 as the local clock shows it.
std::optional<CalendarTime> LocalCalendarTime(std::time_t seconds);
// The local modification time of the file at `path`, or nothing when it cannot be read.
std::optional<CalendarTime> FileModificationTime(const std::string& path);

}  // namespace dravonel
