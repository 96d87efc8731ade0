#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/year_view/year_calendar_data.h"
#include "../calendar_world.h"
#include "support/settings_test_access.h"

#include <gtest/gtest.h>

using calendar_test::at;
using calendar_test::CalendarWorld;

namespace {

const YearCalendarDay& dayOf(const YearCalendarData& data, int month, int day) { return data.daysOf(month)[day - 1]; }

YearCalendarData built(Engine& engine, int year) {
  const auto result = YearCalendarData::build(engine, year);
  EXPECT_TRUE(result.ok()) << result.error.toStdString();
  return *result.data;
}

}  // namespace

TEST(YearCalendarData, KnownDaysOf2026) {
  CalendarWorld world(at(2026, 3, 18, 9));
  const YearCalendarData data = built(*world.engine, 2026);
  EXPECT_EQ(data.year, 2026);
  EXPECT_EQ(data.weekStart, 1);
  EXPECT_EQ(data.lunarYearLabel, QStringLiteral("丙午马年"));

  struct Case {
    int month, day;
    const char* label;
    bool highlighted, monthStart, newYear;
  } const cases[] = {
      {2, 17, "春节", true, true, true},      // lunar new year, a holiday
      {3, 19, "二月", false, true, false},     // first day of the second lunar month
      {1, 5, "小寒", true, false, false},      // a solar term alone
      {3, 18, "三十", false, false, false},    // an ordinary lunar day
      {10, 1, "国庆节", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.month).arg(c.day).toStdString());
    const YearCalendarDay& d = dayOf(data, c.month, c.day);
    EXPECT_EQ(d.label, QString::fromUtf8(c.label));
    EXPECT_EQ(d.isHighlighted, c.highlighted);
    EXPECT_EQ(d.isLunarMonthStart, c.monthStart);
    EXPECT_EQ(d.isLunarNewYear, c.newYear);
  }
}

TEST(YearCalendarData, HolidayOverSolarTermAndLeapMonthStart) {
  CalendarWorld world(at(2025, 3, 18, 9));
  const YearCalendarData y2025 = built(*world.engine, 2025);
  // 4 April 2025 is the 清明 term and the 清明 holiday: the holiday's name wins.
  const YearCalendarDay& qingming = dayOf(y2025, 4, 4);
  const auto holiday = world.engine->get<HolidayManager>().getHolidayNameForDate(2025, 4, 4);
  ASSERT_TRUE(holiday.has_value());
  EXPECT_EQ(qingming.label, *holiday);
  EXPECT_TRUE(qingming.isHighlighted);
  // The leap sixth month of 2025 begins on 25 July.
  const YearCalendarDay& leap = dayOf(y2025, 7, 25);
  EXPECT_EQ(leap.label, QStringLiteral("闰六月"));
  EXPECT_TRUE(leap.isLunarMonthStart);
  EXPECT_FALSE(leap.isLunarNewYear);
  EXPECT_FALSE(leap.isHighlighted);
}

TEST(YearCalendarData, WorkStateTextsFollowTheTable) {
  CalendarWorld world(at(2026, 3, 18, 9));
  auto& calendar = world.engine->get<CalendarManager>();
  const YearCalendarData data = built(*world.engine, 2026);
  int seenRest = 0, seenWork = 0;
  for (const auto& [key, state] : calendar.workStateEntries()) {
    if (!key.startsWith(QStringLiteral("2026"))) continue;
    const int m = key.mid(4, 2).toInt(), d = key.mid(6, 2).toInt();
    EXPECT_EQ(dayOf(data, m, d).workState, state) << key.toStdString();
    (state == QStringLiteral("休") ? seenRest : seenWork)++;
  }
  EXPECT_GT(seenRest, 0);
  EXPECT_GT(seenWork, 0);
  // Every day's text is one of the two marks or empty.
  for (const auto& month : data.months)
    for (const auto& day : month)
      EXPECT_TRUE(day.workState.isEmpty() || day.workState == QStringLiteral("休") ||
                  day.workState == QStringLiteral("班"));
}

TEST(YearCalendarData, WeekStartOutOfRangeIsAnErrorValue) {
  CalendarWorld world(at(2026, 3, 18, 9));
  for (int bad : {0, 8, -1}) {
    SettingsTestAccess::force(world.engine->get<SettingsManager>(), Setting::weekStart, bad);
    const auto result = YearCalendarData::build(*world.engine, 2026);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QStringLiteral("每周起始日必须在 1–7 之间"));
  }
  world.engine->get<SettingsManager>().set(Setting::weekStart, 7);
  const YearCalendarData data = built(*world.engine, 2026);
  EXPECT_EQ(data.weekStart, 7);
  // March 2026 begins on a Sunday: no blank cell with a Sunday start, six with Monday.
  EXPECT_EQ(data.leadingCells(3), 0);
  EXPECT_EQ(yearLeadingCells(7, 1), 6);
}

// Every year the view can reach: 12 months of the right lengths, labels never
// empty, exactly one lunar new year.
TEST(YearCalendarData, SweepOf1901To2099) {
  CalendarWorld world(at(2026, 3, 18, 9));
  for (int year = 1901; year <= 2099; ++year) {
    const auto result = YearCalendarData::build(*world.engine, year);
    ASSERT_TRUE(result.ok()) << year;
    const YearCalendarData& data = *result.data;
    ASSERT_EQ(data.months.size(), 12) << year;
    int records = 0, newYears = 0;
    for (int m = 1; m <= 12; ++m) {
      const auto& days = data.daysOf(m);
      ASSERT_EQ(days.size(), DateTime::daysInMonth(year, m)) << year << "-" << m;
      for (int d = 0; d < days.size(); ++d) {
        ASSERT_FALSE(days[d].label.isEmpty()) << year << "-" << m << "-" << d + 1;
        ASSERT_EQ(days[d].date.day(), d + 1);
        if (days[d].isLunarNewYear) ++newYears;
      }
      records += int(days.size());
    }
    EXPECT_EQ(records, DateTime::isLeapYear(year) ? 366 : 365) << year;
    EXPECT_EQ(newYears, 1) << year;
    EXPECT_TRUE(data.lunarYearLabel.endsWith(QStringLiteral("年"))) << year;
    EXPECT_EQ(data.lunarYearLabel.size(), 4) << year;
  }
}
