// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "values/values.h"

using values::DateToNumber;
using values::DayOfYear;
using values::DayToDate;
using values::IsCalendarDate;
using values::IsLeapYear;
using values::NumberToDate;

namespace {

TEST(Dates, DateToNumberCases) {
  const struct {
    const char* text;
    std::int32_t number;
  } cases[] = {
      {"12-25-1990", 1990359},
      {"12/25/90", 1990359},
      {"2-29-1992", 1992060},
      {"3-1-1900", 1900060},
      {"3-1-2000", 2000061},
      {"12-25", 1925359},
      {"", 1899970},
      {"  05-03-1990", 1990123},
      {"1-1-1990", 1990001},
      {"12-31-1992", 1992366},
      // Both separators: each split takes whichever comes first.
      {"12-25/1990", 1990359},
      {"12/25-1990", 1990359},
      {"12/25-90", 1990359},
      // Out-of-range parts give out-of-range numbers.
      {"0-0-1990", 1989970},
      {"13-1-1990", 1990366},
      // Halves round to the even neighbour.
      {"2.5-1.5-1990", 1990033},
      // Numbers that do not fit: no date.
      {"12251990", 0},
      {"40000-1-1990", 0},
      {"1-40000-1990", 0},
      {"1-1-99999999999999999999", 0},
      {"1-1-3000000", 0},
      {"1-1-2147484", 0},
      {"1-1-2147483", 2147483001},
  };
  for (const auto& c : cases) EXPECT_EQ(DateToNumber(c.text), c.number) << '"' << c.text << '"';
}

// Dates as the program writes them ("mm-dd-yyyy", ten characters) are
// read the short way; with a leading blank the same text goes through the
// general reader. Both must give the same number for every two-digit month
// and day, in range or not, and years that take the 1900s or not.
TEST(Dates, WrittenDatesReadAsTheGeneralReaderReadsThem) {
  for (int year : {0, 50, 99, 100, 1900, 1992, 2000, 2024, 9999})
    for (int month = 0; month <= 99; ++month)
      for (int day = 0; day <= 99; ++day)
        for (char separator : {'-', '/'}) {
          char text[16];
          std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", month, separator, day, separator, year);
          ASSERT_EQ(DateToNumber(text), DateToNumber(std::string(" ") + text)) << text;
        }
}

TEST(Dates, NumberToDateCases) {
  const struct {
    std::int32_t number;
    const char* text;
  } cases[] = {
      {1990001, "01-01-1990"},  {1992366, "12-31-1992"}, {1900000, "00-00-1900"}, {1899999, "00-00-0000"},
      {10000000, "00-00-0000"}, {1899970, "00-00-0000"}, {9999999, "12-65-9999"}, {1990366, "12-32-1990"},
      {1990059, "02-28-1990"},  {1990060, "03-01-1990"}, {1992060, "02-29-1992"}, {0, "00-00-0000"},
      {-5, "00-00-0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberToDate(c.number), c.text) << c.number;
}

TEST(Dates, DayToDateAndDayOfYear) {
  EXPECT_EQ(DayToDate(60, 1992), "02-29-1992");
  EXPECT_EQ(DayToDate(60, 1990), "03-01-1990");
  EXPECT_EQ(DayToDate(0, 1990), "00-00-1990");
  EXPECT_EQ(DayToDate(-7, 1990), "00-00-1990");
  EXPECT_EQ(DayOfYear(0, 0, 1990), -30);
  EXPECT_EQ(DayOfYear(3, 1, 1900), 60);
  EXPECT_EQ(DayOfYear(32767, 1, 1990), 32767);
  EXPECT_EQ(DayOfYear(-32768, 1, 1990), -32768);
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(1992));
  EXPECT_FALSE(IsLeapYear(1991));
}

// Every day of 1900 to 2100 against the standard calendar.
TEST(Dates, EveryDayAgreesWithTheCalendar) {
  using namespace std::chrono;
  for (sys_days d = sys_days{year{1900} / January / 1}; d <= sys_days{year{2100} / December / 31}; d += days{1}) {
    year_month_day ymd{d};
    int y = static_cast<int>(ymd.year());
    int dayOfYear = (d - sys_days{ymd.year() / January / 1}).count() + 1;
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), y);
    std::int32_t number = y * 1000 + dayOfYear;
    ASSERT_EQ(DateToNumber(text), number) << text;
    ASSERT_EQ(NumberToDate(number), text) << number;
    ASSERT_EQ(IsLeapYear(static_cast<std::int16_t>(y)), ymd.year().is_leap()) << y;
  }
}

TEST(Dates, CalendarDateTexts) {
  const struct {
    const char* text;
    bool date;
  } cases[] = {
      {"12-25-1990", true},   {"12/25/90", true},
      {" 2-29-1992 ", true},  {"02-29-2000", true},
      {"1-1-00", true},       {"12-31-9999", true},
      {"12-25/1990", true},   {"13-45-2026", false},
      {"02-29-1990", false},  {"02-29-1900", false},
      {"00-10-1990", false},  {"10-00-1990", false},
      {"12-25", false},       {"", false},
      {"12-25-1899", false},  {"12-25-199", false},
      {"1.5-3-1990", false},  {"+1-3-1990", false},
      {"12-25-19 90", false}, {"12--25-1990", false},
      {"12-25-1990-", false}, {"12-25-10000", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCalendarDate(c.text), c.date) << c.text;
}

// Against the standard library's calendar: every month and day number
// around the valid ones, in common, leap and century years.
TEST(Dates, CalendarDatesAgreeWithTheCalendar) {
  using namespace std::chrono;
  for (int y : {1900, 1990, 1992, 2000, 2023, 2100, 9999}) {
    for (int m = 0; m <= 13; ++m) {
      for (int d = 0; d <= 32; ++d) {
        const std::string text = std::to_string(m) + "-" + std::to_string(d) + "-" + std::to_string(y);
        const bool real = year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}.ok();
        ASSERT_EQ(IsCalendarDate(text), real) << text;
      }
    }
  }
}

}  // namespace
