#include "calendar/event/lunar_helper.h"
#include "picker/date_info.h"
#include "picker/wheel_date_picker_model.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace {

DateInfo solarDate(int y, int m, int d) { return DateInfo{y, m, d, false, false}; }
DateInfo lunarDate(int y, int m, int d, bool leap = false) { return DateInfo{y, m, d, true, leap}; }

void expectDate(const DateInfo& got, const DateInfo& want) {
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.isLunar, want.isLunar);
  EXPECT_EQ(got.isLeapMonth, want.isLeapMonth);
}

TEST(PickerCalendar, LeapMonthsOfKnownYears) {
  EXPECT_EQ(PickerCalendar::leapMonth(2020), 4);
  EXPECT_EQ(PickerCalendar::leapMonth(2023), 2);
  EXPECT_EQ(PickerCalendar::leapMonth(2025), 6);
  EXPECT_EQ(PickerCalendar::leapMonth(2024), 0);
  // Year 0 never reaches the engine: it reads as 2032, which has its own answer.
  EXPECT_EQ(PickerCalendar::leapMonth(0), PickerCalendar::leapMonth(2032));
}

struct ConversionCase {
  DateInfo from;
  DateInfo to;
};

TEST(PickerCalendar, StrictConversionsBothWays) {
  const ConversionCase cases[] = {
      {solarDate(2023, 3, 22), lunarDate(2023, 2, 1, true)},   // first day of the leap second month
      {solarDate(2023, 2, 20), lunarDate(2023, 2, 1, false)},  // first day of the plain second month
      {solarDate(2024, 2, 10), lunarDate(2024, 1, 1)},         // lunar new year 2024
      {solarDate(2020, 5, 23), lunarDate(2020, 4, 1, true)},
  };
  for (const auto& c : cases) {
    const auto lunar = PickerCalendar::toLunar(c.from);
    ASSERT_TRUE(lunar.has_value());
    EXPECT_EQ(lunar->year, c.to.year);
    EXPECT_EQ(lunar->month, c.to.month) << c.from.year << "-" << c.from.month << "-" << c.from.day;
    EXPECT_EQ(lunar->isLeapMonth, c.to.isLeapMonth);
    EXPECT_TRUE(lunar->isLunar);
    const auto back = PickerCalendar::toSolar(*lunar);
    ASSERT_TRUE(back.has_value());
    expectDate(*back, c.from);
  }
  // A leap month the year lacks and a day past the month's end are refused.
  EXPECT_FALSE(PickerCalendar::toSolar(lunarDate(2024, 4, 1, true)).has_value());
  EXPECT_FALSE(PickerCalendar::toSolar(lunarDate(2023, 2, 31, false)).has_value());
}

TEST(WheelDatePickerModel, MonthPositionsAroundTheLeapMonth) {
  WheelDatePickerModel model(lunarDate(2020, 1, 1), PickerDateType::all, PickerFormatType::ymd);
  const auto months = model.monthEntries();
  ASSERT_EQ(months.size(), 13);
  EXPECT_EQ(months[3], q("四月"));
  EXPECT_EQ(months[4], q("闰四月"));
  EXPECT_EQ(months[5], q("五月"));
  EXPECT_EQ(months[11], q("冬月"));
  EXPECT_EQ(months[12], q("腊月"));
  struct {
    int position, month;
    bool leap;
  } const table[] = {{0, 1, false}, {3, 4, false}, {4, 4, true}, {5, 5, false}, {12, 12, false}};
  for (const auto& row : table) {
    const auto at = model.calculateActualMonth(row.position);
    EXPECT_EQ(at.month, row.month) << row.position;
    EXPECT_EQ(at.isLeap, row.leap) << row.position;
    EXPECT_EQ(model.lunarMonthToIndex(row.month, row.leap), row.position);
  }
  WheelDatePickerModel solar(solarDate(2020, 1, 1), PickerDateType::all, PickerFormatType::ymd);
  EXPECT_EQ(solar.monthEntries().size(), 12);
  EXPECT_EQ(solar.monthEntries().first(), q("1月"));
  EXPECT_EQ(solar.calculateActualMonth(4).month, 5);
}

TEST(WheelDatePickerModel, MonthChangeCutsTheDayAfterTheFlush) {
  WheelDatePickerModel model(solarDate(2024, 1, 31), PickerDateType::solar, PickerFormatType::ymd);
  model.monthChanged(1);
  EXPECT_EQ(model.selection().month, 1);  // only the flush changes the month
  const auto flushed = model.flushPendingMonth();
  EXPECT_TRUE(flushed.applied);
  ASSERT_TRUE(flushed.dayColumnJump.has_value());
  EXPECT_EQ(*flushed.dayColumnJump, 28);
  expectDate(model.selection(), solarDate(2024, 2, 29));
  const auto days = model.dayEntries();
  ASSERT_EQ(days.size(), 29);
  EXPECT_EQ(days.first(), q("1日 周四"));
  EXPECT_EQ(days.last(), q("29日 周四"));
  EXPECT_FALSE(model.flushPendingMonth().applied);
}

TEST(WheelDatePickerModel, LeapMonthPickedFromItsPosition) {
  WheelDatePickerModel model(lunarDate(2020, 3, 10), PickerDateType::lunar, PickerFormatType::ymd);
  model.monthChanged(4);
  expectDate(model.confirm(), lunarDate(2020, 4, 10, true));
}

TEST(WheelDatePickerModel, PositionKeepsItsPlaceWhenTheLeapEntryGoes) {
  // The fifth month of 2020 stands at position 5; 2021 has no leap month, so
  // position 5 is the sixth month there.
  WheelDatePickerModel model(lunarDate(2020, 5, 3), PickerDateType::lunar, PickerFormatType::ymd);
  EXPECT_EQ(model.monthColumnPosition(), 5);
  model.yearChanged(2021 - 1900);
  EXPECT_EQ(model.monthEntries().size(), 12);
  EXPECT_TRUE(model.hasPendingMonth());
  model.flushPendingMonth();
  expectDate(model.selection(), lunarDate(2021, 6, 3));
}

TEST(WheelDatePickerModel, ThirteenthEntryThatVanishesBecomesTheLast) {
  WheelDatePickerModel model(lunarDate(2023, 12, 5), PickerDateType::lunar, PickerFormatType::ymd);
  EXPECT_EQ(model.monthColumnPosition(), 12);
  model.yearChanged(2024 - 1900);
  EXPECT_EQ(model.monthColumnPosition(), 11);
  model.flushPendingMonth();
  expectDate(model.selection(), lunarDate(2024, 12, 5));
}

TEST(WheelDatePickerModel, LunarDayThirtyKeptUntilTheMonthChanges) {
  int shortMonth = 0;
  for (int m = 1; m <= 12 && !shortMonth; ++m)
    if (LunarHelper::lunarMonthDays(2024, m) == 29) shortMonth = m;
  ASSERT_NE(shortMonth, 0);
  WheelDatePickerModel model(lunarDate(2024, shortMonth, 30), PickerDateType::lunar, PickerFormatType::ymd);
  EXPECT_EQ(model.dayEntries().size(), 29);
  expectDate(model.confirm(), lunarDate(2024, shortMonth, 30));
  model.monthChanged(model.monthColumnPosition());
  model.flushPendingMonth();
  EXPECT_EQ(model.selection().day, 29);
}

TEST(WheelDatePickerModel, LunarDayEntriesNameTheWeekday) {
  WheelDatePickerModel model(lunarDate(2024, 1, 1), PickerDateType::lunar, PickerFormatType::ymd);
  const auto days = model.dayEntries();
  ASSERT_GE(days.size(), 29);
  EXPECT_EQ(days[0], q("初一 周六"));  // 2024-02-10
  EXPECT_EQ(days[1], q("初二 周日"));
  // A month the year lacks lists no days and counts 30.
  WheelDatePickerModel missing(lunarDate(2024, 4, 1, true), PickerDateType::lunar, PickerFormatType::ymd);
  EXPECT_TRUE(missing.dayEntries().isEmpty());
  EXPECT_EQ(PickerCalendar::monthLength(missing.selection()), 30);
}

TEST(WheelDatePickerModel, SwitchingCalendars) {
  WheelDatePickerModel model(solarDate(2023, 3, 22), PickerDateType::all, PickerFormatType::ymd);
  EXPECT_EQ(model.switchCalendar(false), WheelDatePickerModel::Switch::unchanged);
  EXPECT_EQ(model.switchCalendar(true), WheelDatePickerModel::Switch::switched);
  expectDate(model.selection(), lunarDate(2023, 2, 1, true));
  EXPECT_EQ(model.monthPosition(), 2);
  EXPECT_EQ(model.monthEntries()[2], q("闰二月"));
  EXPECT_EQ(model.switchCalendar(false), WheelDatePickerModel::Switch::switched);
  expectDate(model.selection(), solarDate(2023, 3, 22));

  WheelDatePickerModel early(solarDate(1900, 1, 15), PickerDateType::all, PickerFormatType::ymd);
  EXPECT_EQ(early.switchCalendar(true), WheelDatePickerModel::Switch::outOfRange);
  expectDate(early.selection(), solarDate(1900, 1, 15));

  WheelDatePickerModel late(solarDate(2100, 12, 31), PickerDateType::all, PickerFormatType::ymd);
  EXPECT_EQ(late.switchCalendar(true), WheelDatePickerModel::Switch::switched);
  EXPECT_EQ(late.selection().year, 2100);

  // A pending month counts before the switch.
  WheelDatePickerModel pending(solarDate(2024, 1, 31), PickerDateType::all, PickerFormatType::ymd);
  pending.monthChanged(1);
  EXPECT_EQ(pending.switchCalendar(true), WheelDatePickerModel::Switch::switched);
  EXPECT_EQ(PickerCalendar::toSolar(pending.selection())->month, 2);
}

TEST(WheelDatePickerModel, MonthDayFormatReturnsYearZero) {
  WheelDatePickerModel model(solarDate(0, 2, 29), PickerDateType::solar, PickerFormatType::md);
  EXPECT_FALSE(model.showsYearColumn());
  EXPECT_FALSE(model.showsCalendarSwitch());
  EXPECT_EQ(model.dayEntries().size(), 29);
  model.monthChanged(1);
  const DateInfo picked = model.confirm();
  EXPECT_EQ(picked.year, 0);
  EXPECT_EQ(picked.day, 29);
  WheelDatePickerModel withYear(solarDate(2023, 5, 2), PickerDateType::solar, PickerFormatType::md);
  EXPECT_EQ(withYear.confirm().year, 0);
}

TEST(WheelDatePickerModel, ConfirmFlushesAWaitingMonth) {
  WheelDatePickerModel model(solarDate(2024, 5, 31), PickerDateType::solar, PickerFormatType::ymd);
  model.monthChanged(5);
  expectDate(model.confirm(), solarDate(2024, 6, 30));
}

}  // namespace
