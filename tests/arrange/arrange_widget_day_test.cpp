// A day of a shift plan as the shift calendar shows it, and the month pager's arithmetic.

#include "arrange/arrange_widget_day.h"

#include <gtest/gtest.h>

namespace {

ArrangeItem awdPlan() {
  ArrangeItem p;
  p.id = 1;
  p.startYear = 2026, p.startMonth = 3, p.startDay = 1;
  p.endYear = 2026, p.endMonth = 3, p.endDay = 31;
  p.workList = {WorkItem(1, " ", 0xFF3B82F6, -1, -1, -1, -1, 1), WorkItem(2, "夜班", 0xFF8B5CF6, 22, 0, 6, 0, 2),
                WorkItem(3, "跳过", 0xFFE0E0E0, -1, -1, -1, -1, 3, true), WorkItem(4, "加班", 0xFFEF4444)};
  p.dateWorkMap = {{"20260310", 4}, {"20260311", 3}, {"20260312", 99}, {"20260313", 0}};
  return p;
}

}  // namespace

TEST(ArrangeWidgetDay, DescribesEachKindOfDay) {
  using S = ArrangeWidgetDay::State;
  const ArrangeItem p = awdPlan();
  struct Case {
    int m, d;
    S state;
    const char* name;
    qint64 color;
    bool adjusted;
    const char* time;
  } cases[] = {
      {2, 28, S::outside, "有效期外", 0xFF888888, false, ""},
      {3, 1, S::shift, "班次", 0xFF3B82F6, false, ""},  // a blank name
      {3, 2, S::shift, "夜班", 0xFF8B5CF6, false, "22:00–次日06:00"},
      {3, 3, S::skip, "跳过", 0xFF888888, false, ""},  // grey, not the skip kind's colour
      {3, 10, S::shift, "加班", 0xFFEF4444, true, ""},
      {3, 11, S::skip, "跳过", 0xFF888888, true, ""},
      {3, 12, S::unassigned, "未设置", 0xFF888888, false, ""},  // the kind is gone
      {3, 13, S::shift, "班次", 0xFF3B82F6, false, ""},          // 0 follows the cycle
      {4, 1, S::outside, "有效期外", 0xFF888888, false, ""},
  };
  for (const auto& c : cases) {
    const ArrangeWidgetDay day = arrangeWidgetDay(p, 2026, c.m, c.d);
    EXPECT_EQ(day.state, c.state) << c.m << "-" << c.d;
    EXPECT_EQ(day.name, QString::fromUtf8(c.name)) << c.m << "-" << c.d;
    EXPECT_EQ(day.color, c.color) << c.m << "-" << c.d;
    EXPECT_EQ(day.adjusted, c.adjusted) << c.m << "-" << c.d;
    EXPECT_EQ(day.time, QString::fromUtf8(c.time)) << c.m << "-" << c.d;
  }
  EXPECT_EQ(arrangeWidgetDay(p, 2026, 3, 2).date, "20260302");
  EXPECT_EQ(arrangeDateKey(2026, 2, 30), "");
  EXPECT_EQ(arrangeDateKey(1899, 12, 31), "");  // outside the calendar's years
  EXPECT_EQ(arrangeDateKey(2101, 1, 1), "");
  EXPECT_EQ(arrangeDateKey(1900, 1, 1), "19000101");
}

TEST(ArrangeWidgetDay, CycleOfThreeIgnoresKindsOutsideIt) {
  ArrangeItem p;
  p.id = 7;
  p.startYear = 2026, p.startMonth = 1, p.startDay = 30;
  p.endYear = 2026, p.endMonth = 12, p.endDay = 31;
  p.workList = {WorkItem(9, "加班", 0xFFEF4444), WorkItem(3, "晚班", 0xFF222222, 14, 0, 22, 0, 3),
                WorkItem(1, "早班", 0xFF111111, 8, 0, 8, 0, 1), WorkItem(2, "中班", 0xFF333333, -1, -1, -1, -1, 2)};
  const char* want[] = {"早班", "中班", "晚班", "早班", "中班"};
  for (int i = 0; i < 5; ++i) {
    const int day = 30 + i;
    const int month = day > 31 ? 2 : 1;
    const ArrangeWidgetDay d = arrangeWidgetDay(p, 2026, month, day > 31 ? day - 31 : day);
    EXPECT_EQ(d.name, QString::fromUtf8(want[i])) << i;
  }
  EXPECT_EQ(arrangeWidgetDay(p, 2026, 1, 30).time, "08:00–次日08:00");  // equal start and end
  EXPECT_EQ(arrangeWidgetDay(p, 2026, 2, 1).time, "14:00–22:00");
  EXPECT_EQ(arrangeWidgetDay(p, 2026, 1, 31).time, "");  // untimed

  // A stored start beyond its month's end is read as the days after it.
  p.startMonth = 2, p.startDay = 30;  // 2 March
  EXPECT_EQ(arrangeWidgetDay(p, 2026, 3, 1).state, ArrangeWidgetDay::State::outside);
  EXPECT_NE(arrangeWidgetDay(p, 2026, 3, 2).state, ArrangeWidgetDay::State::outside);
}

TEST(ArrangeMonth, PagesAndWeekRows) {
  EXPECT_EQ(arrange_month::pageOf(1900, 1), 0);
  EXPECT_EQ(arrange_month::pageOf(2100, 12), 2411);
  for (int page : {0, 1, 11, 12, 1517, 2411}) {
    EXPECT_EQ(arrange_month::pageOf(arrange_month::yearOfPage(page), arrange_month::monthOfPage(page)), page);
  }
  struct Case {
    int y, m, weekStart, blanks, rows;
  } cases[] = {
      {2026, 11, 7, 0, 5},  // 30 days, the 1st a Sunday, weeks from Sunday
      {2026, 11, 1, 6, 6},  // the same month from Monday
      {2026, 11, 0, 0, 5},  // 0 counts as Sunday
      {2026, 2, 7, 0, 4},   // 28 days from a Sunday
      {2024, 2, 1, 3, 5},   // 29 February 2024
      {2100, 2, 1, 0, 4},   // 1 February 2100 is a Monday; no 29th
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arrange_month::leadingBlanks(c.y, c.m, c.weekStart), c.blanks) << c.y << "-" << c.m;
    EXPECT_EQ(arrange_month::weekCount(c.y, c.m, c.weekStart), c.rows) << c.y << "-" << c.m;
  }
  EXPECT_EQ(arrange_month::nameLines(7 * (12 + 22), 11), 1);
  EXPECT_EQ(arrange_month::nameLines(7 * (12 + 21), 11), 2);
  const double h = arrange_month::rowHeight(700, 13, 11);
  EXPECT_EQ(h, (13 + 11) * 1.5 + 32);
  EXPECT_EQ(arrange_month::dayAt(5, 5, 700, h, 2026, 11, 7), 1);
  EXPECT_EQ(arrange_month::dayAt(5, 5, 700, h, 2026, 11, 1), 0);  // a blank cell
  EXPECT_EQ(arrange_month::dayAt(5, h * 5 + 1, 700, h, 2026, 11, 1), 30);
  EXPECT_EQ(arrange_month::dayAt(650, h * 5 + 1, 700, h, 2026, 11, 1), 0);
}
