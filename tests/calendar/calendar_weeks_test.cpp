#include "calendar/calendar_manager.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/settings_test_access.h"

#include <gtest/gtest.h>

namespace {

struct WeeksFixture {
  Engine engine{Engine::Options{}};
  CalendarManager& cal = engine.get<CalendarManager>();
  SettingsManager& settings = engine.get<SettingsManager>();
};

// The column of an ISO weekday (1 = Monday … 7 = Sunday) for a first day of the week.
int columnOf(int weekday, int weekStart) { return ((weekday - weekStart) % 7 + 7) % 7; }

TEST(CalendarWeeks, ColumnsFollowTheFirstDayOfTheWeek) {
  WeeksFixture f;
  for (int weekStart : {1, 3, 6, 7, 0}) {
    SCOPED_TRACE(weekStart);
    SettingsTestAccess::force(f.settings, Setting::weekStart, weekStart);
    EXPECT_EQ(f.cal.getMondayIndex(), columnOf(1, weekStart));
    // 2025-10-05 is a Sunday, 2025-10-06 a Monday.
    EXPECT_EQ(f.cal.getWhichDayOfWeek(2025, 10, 5), columnOf(7, weekStart));
    EXPECT_EQ(f.cal.getWhichDayOfWeek(2025, 10, 6), columnOf(1, weekStart));
    EXPECT_EQ(f.cal.getWhichDayOfWeek(2025, 2, 30), 0);
    // Whatever the first day, the latest Monday on or before the date.
    EXPECT_EQ(f.cal.getMondayInWeek(2025, 10, 5), (DateTriple{2025, 9, 29}));
    EXPECT_EQ(f.cal.getMondayInWeek(2025, 10, 6), (DateTriple{2025, 10, 6}));
    EXPECT_EQ(f.cal.getMondayInWeek(2025, 10, 8), (DateTriple{2025, 10, 6}));
    // Naming a date's column gives its real weekday.
    EXPECT_EQ(f.cal.formatWeek(f.cal.getWhichDayOfWeek(2025, 10, 1), "星期"), "星期三");
  }
  f.settings.set(Setting::weekStart, 7);
  EXPECT_EQ(f.cal.getMondayIndex(), 1);
  EXPECT_EQ(f.cal.getWhichDayOfWeek(2025, 10, 5), 0);
  EXPECT_EQ(f.cal.formatWeek(0, "周"), "周日");
  EXPECT_EQ(f.cal.formatWeek(7, "周"), "");
  EXPECT_EQ(f.cal.formatWeek(-1, "周"), "");
}

TEST(CalendarWeeks, NthWeekdayOfAMonth) {
  WeeksFixture f;
  for (int weekStart : {1, 7}) {
    SettingsTestAccess::force(f.settings, Setting::weekStart, weekStart);
    const int sunday = columnOf(7, weekStart), friday = columnOf(5, weekStart), saturday = columnOf(6, weekStart);
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 5, 2, sunday), 11);
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 2, -1, friday), 28);
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 2, 0, friday), 28);
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 2, -2, friday), 21);
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 2, 5, saturday), 22);   // only four: the last one
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 2, -5, saturday), 1);   // only four: the first one
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 2, 1, 9), 0);           // no such column
    EXPECT_EQ(f.cal.getDayFromWeekInMonth(2025, 13, 1, sunday), 0);

    EXPECT_EQ(f.cal.getDayFromWeekInDate(2025, 3, 20, 1, sunday), (DateTriple{2025, 3, 23}));
    EXPECT_EQ(f.cal.getDayFromWeekInDate(2025, 3, 23, 1, sunday), (DateTriple{2025, 3, 30}));
    EXPECT_EQ(f.cal.getDayFromWeekInDate(2025, 3, 20, 2, sunday), (DateTriple{2025, 3, 30}));
    EXPECT_EQ(f.cal.getDayFromWeekInDate(2025, 3, 20, 0, sunday), (DateTriple{2025, 3, 20}));
  }
}

TEST(CalendarWeeks, WeekNumbers) {
  WeeksFixture f;
  f.settings.set(Setting::weekStart, 1);
  EXPECT_FALSE(f.cal.getWeekNumberForDate(2026, 1, 1));  // before Friday 2 January
  EXPECT_EQ(f.cal.getWeekNumberForDate(2026, 1, 2), QString("1"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2026, 1, 4), QString("1"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2026, 1, 5), QString("2"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2026, 12, 31), QString("53"));
  // A month grid counts in its own year: January 2026's first row starts with
  // 29 December 2025, out of the range, and is labelled by Friday 2 January.
  EXPECT_FALSE(f.cal.getWeekNumberForDate(2025, 12, 29, 2026));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2025, 12, 29), QString("53"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2026, 1, 2, 2026), QString("1"));
  EXPECT_FALSE(f.cal.getWeekNumberForDate(2027, 1, 1, 2026));  // December's trailing days of the next year
  EXPECT_EQ(f.cal.getWhichWeekOfDate(2026, 1, 1, 2026, 1, 2), 0);
  EXPECT_EQ(f.cal.getWhichWeekOfDate(2026, 1, 12, 2026, 1, 2), 3);

  // A custom range that starts on a Wednesday.
  f.settings.set(Setting::customWeekStartDate, DateTime::local(2025, 9, 3));
  f.settings.set(Setting::customWeekEndDate, DateTime::local(2026, 1, 16));
  EXPECT_FALSE(f.cal.getWeekNumberForDate(2025, 9, 2));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2025, 9, 3), QString("1"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2025, 9, 7), QString("1"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2025, 9, 8), QString("2"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2026, 1, 16), QString("20"));
  EXPECT_FALSE(f.cal.getWeekNumberForDate(2026, 1, 17));
  // With Sunday first, the Sunday opens week 2.
  f.settings.set(Setting::weekStart, 7);
  EXPECT_EQ(f.cal.getWeekNumberForDate(2025, 9, 6), QString("1"));
  EXPECT_EQ(f.cal.getWeekNumberForDate(2025, 9, 7), QString("2"));
}

TEST(CalendarWeeks, WeekendRestMarks) {
  WeeksFixture f;
  // Off: no marks at all.
  f.settings.setWeekendRestShowTypes({});
  EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, 3, 8), "");
  EXPECT_EQ(f.cal.getDisplayWorkState(2025, 3, 8), "");
  EXPECT_EQ(f.cal.getDisplayWorkState(2025, 1, 26), "班");  // the table comes first

  f.settings.setWeekendRestShowTypes({1});  // Saturdays
  EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, 3, 8), "休");
  EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, 3, 9), "");
  EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, 3, 10), "");
  EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, 2, 30), "");
  EXPECT_EQ(f.cal.getDisplayWorkState(2025, 1, 26), "班");
  f.settings.setWeekendRestShowTypes({2});  // Sundays
  EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, 3, 8), "");
  EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, 3, 9), "休");

  // Big and small weeks from Wednesday 5 March 2025; the day flags are ignored.
  f.settings.setWeekendRestShowTypes({3});
  f.settings.setWeekendRestBigSmallWeekStartDate(DateTime::local(2025, 3, 5));
  for (int weekStart : {1, 7}) {
    SettingsTestAccess::force(f.settings, Setting::weekStart, weekStart);
    struct Case {
      int m, d;
      const char* mark;
    } cases[] = {{3, 8, "休"}, {3, 9, "休"}, {3, 15, ""}, {3, 16, "休"}, {3, 22, "休"}, {3, 23, "休"},
                 {3, 2, ""},   {3, 5, ""},  {3, 29, ""}, {3, 30, "休"}};
    for (const auto& c : cases)
      EXPECT_EQ(f.cal.getWeekendRestDisplayState(2025, c.m, c.d), QString::fromUtf8(c.mark))
          << "weekStart " << weekStart << " 2025-" << c.m << "-" << c.d;
  }
}

}  // namespace
