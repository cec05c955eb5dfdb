#include "platform/CalendarTime.h"

#include <sys/stat.h>

namespace dravonel {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The value of text[at, at + count) when every character there is a digit, else -1.
int Digits(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

bool IsValidCalendarTime(const CalendarTime& t) {
  return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59;
}

int DayOfYear(const CalendarTime& t) {
  int day = t.day;
  for (int m = 1; m < t.month && m <= 12; ++m) day += DaysInMonth(t.year, m);
  return day;
}

std::optional<CalendarTime> ParseExifDateTime(std::string_view text) {
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.remove_suffix(1);
  constexpr std::string_view kShape = "0000:00:00 00:00:00";
  if (text.size() != kShape.size()) return std::nullopt;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] != '0' && text[i] != kShape[i]) return std::nullopt;
  }
  const CalendarTime t{Digits(text, 0, 4),  Digits(text, 5, 2),  Digits(text, 8, 2),
                       Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
  if (!IsValidCalendarTime(t)) return std::nullopt;  // also catches a non-digit (-1)
  return t;
}

std::optional<CalendarTime> LocalCalendarTime(std::time_t seconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return std::nullopt;
  if (local.tm_year < -1900 || local.tm_year > 9999 - 1900) return std::nullopt;
  const CalendarTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
  if (!IsValidCalendarTime(t)) return std::nullopt;
  return t;
}

std::optional<CalendarTime> FileModificationTime(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return LocalCalendarTime(info.st_mtime);
}

}  // namespace dravonel
