/*
 * Pins down which EXIF date texts parse into a CalendarTime and which give nullopt, then checks
 * day numbers around leap days. The two tests are independent and share no state.
 */
#include "platform/CalendarTime.h"

#include <gtest/gtest.h>

namespace dravonel {
namespace {

TEST(CalendarTime, ExifDateTimes) {
  struct Case {
    // A std::string rather than a char pointer, so that the case with trailing NULs keeps them: 19
    // characters plus 2 NULs make the length 21.
    std::string text;
    std::optional<CalendarTime> expected;
  } cases[] = {
      {"2024:05:06 07:08:09", CalendarTime{2024, 5, 6, 7, 8, 9}},
      {std::string("2024:05:06 07:08:09\0\0", 21), CalendarTime{2024, 5, 6, 7, 8, 9}},
      {"2024:02:29 23:59:59 ", CalendarTime{2024, 2, 29, 23, 59, 59}},
      {"2000:02:29 00:00:00", CalendarTime{2000, 2, 29, 0, 0, 0}},
      {"0000:00:00 00:00:00", std::nullopt},
      {"    :  :     :  :  ", std::nullopt},
      {"2023:02:29 12:00:00", std::nullopt},
      {"1900:02:29 12:00:00", std::nullopt},
      {"2024:04:31 12:00:00", std::nullopt},
      {"2024:13:01 12:00:00", std::nullopt},
      {"2024:05:06 24:00:00", std::nullopt},
      {"2024:05:06 07:60:00", std::nullopt},
      {"2024:05:06 07:08:60", std::nullopt},
      {"2024-05-06 07:08:09", std::nullopt},
      {"2024:5:06 07:08:09", std::nullopt},
      {"+024:05:06 07:08:09", std::nullopt},
      {"2024:05:06 07:08:09x", std::nullopt},
      {"2024:05:06", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseExifDateTime(c.text), c.expected) << c.text;
}

TEST(CalendarTime, DayOfYear) {
  EXPECT_EQ(DayOfYear({2024, 1, 1, 0, 0, 0}), 1);
  // 31 + 29 + 1 = 61 in a leap year, against 60 in 2023.
  EXPECT_EQ(DayOfYear({2024, 3, 1, 0, 0, 0}), 61);
  EXPECT_EQ(DayOfYear({2023, 3, 1, 0, 0, 0}), 60);
  EXPECT_EQ(DayOfYear({2024, 12, 31, 0, 0, 0}), 366);
  // 2100 divides by 100 but not by 400, so it has no leap day.
  EXPECT_EQ(DayOfYear({2100, 12, 31, 0, 0, 0}), 365);
}

}  // namespace
}  // namespace dravonel
