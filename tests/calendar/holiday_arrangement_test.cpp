#include "calendar/holiday_arrangement.h"
#include "calendar/work_state_snapshot.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace holiday_arrangement_test {

// Adds every day of [from, to] (same year) with the mark.
void markDays(WorkStateEntries& table, int year, int m1, int d1, int m2, int d2, const char* mark) {
  for (DateTime d = DateTime::local(year, m1, d1); !d.isAfter(DateTime::local(year, m2, d2)); d = d.addDays(1))
    table.emplace_back(QStringLiteral("%1%2%3").arg(d.year()).arg(d.month(), 2, 10, QChar(u'0')).arg(d.day(), 2, 10, QChar(u'0')),
                       q(mark));
}
void rest(WorkStateEntries& t, int y, int m1, int d1, int m2, int d2) { markDays(t, y, m1, d1, m2, d2, "休"); }
void work(WorkStateEntries& t, int y, int m, int d) { markDays(t, y, m, d, m, d, "班"); }

WorkStateEntries table2026() {
  WorkStateEntries t;
  rest(t, 2026, 1, 1, 1, 3);
  rest(t, 2026, 2, 15, 2, 23);
  rest(t, 2026, 4, 4, 4, 6);
  rest(t, 2026, 5, 1, 5, 5);
  rest(t, 2026, 6, 19, 6, 21);
  rest(t, 2026, 9, 25, 9, 27);
  rest(t, 2026, 10, 1, 10, 7);
  for (auto [m, d] : {std::pair{1, 4}, {2, 14}, {2, 28}, {5, 9}, {9, 20}, {10, 10}}) work(t, 2026, m, d);
  return t;
}

WorkStateEntries table2025() {
  WorkStateEntries t;
  rest(t, 2025, 1, 1, 1, 1);
  rest(t, 2025, 1, 28, 2, 4);
  rest(t, 2025, 4, 4, 4, 6);
  rest(t, 2025, 5, 1, 5, 5);
  rest(t, 2025, 5, 31, 6, 2);
  rest(t, 2025, 10, 1, 10, 8);
  for (auto [m, d] : {std::pair{1, 26}, {2, 8}, {4, 27}, {9, 28}, {10, 11}}) work(t, 2025, m, d);
  return t;
}

struct Expected {
  const char* name;
  int restCount;
  QList<DateTime> workDays;
};

void expectArrangements(const QList<HolidayArrangement>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), qsizetype(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[qsizetype(i)].name, q(want[i].name));
    EXPECT_EQ(got[qsizetype(i)].restCount(), want[i].restCount);
    EXPECT_EQ(got[qsizetype(i)].workDays, want[i].workDays);
    EXPECT_EQ(got[qsizetype(i)].startDate, got[qsizetype(i)].restDays.first());
  }
}

DateTime d(int y, int m, int day) { return DateTime::local(y, m, day); }

TEST(HolidayArrangement, Year2026GivesSevenHolidaysWithTheirMakeupDays) {
  const auto got = parseHolidayArrangements(table2026(), 2026);
  expectArrangements(got, {{"元旦", 3, {d(2026, 1, 4)}},
                           {"春节", 9, {d(2026, 2, 14), d(2026, 2, 28)}},
                           {"清明节", 3, {}},
                           {"劳动节", 5, {d(2026, 5, 9)}},
                           {"端午节", 3, {}},
                           {"中秋节", 3, {}},
                           {"国庆节", 7, {d(2026, 9, 20), d(2026, 10, 10)}}});
  const auto totals = holidayArrangementTotals(got);
  EXPECT_EQ(totals.holidays, 7);
  EXPECT_EQ(totals.restDays, 33);
  EXPECT_EQ(totals.workDays, 6);
  EXPECT_EQ(totals.netGain(), 27);
}

TEST(HolidayArrangement, Year2025GivesSixHolidays) {
  const auto got = parseHolidayArrangements(table2025(), 2025);
  expectArrangements(got, {{"元旦", 1, {}},
                           {"春节", 8, {d(2025, 1, 26), d(2025, 2, 8)}},
                           {"清明节", 3, {}},
                           {"劳动节", 5, {d(2025, 4, 27)}},
                           {"端午节", 3, {}},
                           {"国庆节", 8, {d(2025, 9, 28), d(2025, 10, 11)}}});
  const auto totals = holidayArrangementTotals(got);
  EXPECT_EQ(totals.restDays, 28);
  EXPECT_EQ(totals.workDays, 5);
}

TEST(HolidayArrangement, BuiltInTableGivesTheSameYears) {
  const auto& table = WorkStateSnapshot::bundled().data();
  EXPECT_EQ(parseHolidayArrangements(table, 2026), parseHolidayArrangements(table2026(), 2026));
  EXPECT_EQ(parseHolidayArrangements(table, 2025), parseHolidayArrangements(table2025(), 2025));
  EXPECT_TRUE(parseHolidayArrangements(table, 2030).isEmpty());
}

TEST(HolidayArrangement, CountdownAtAFixedClockCountsCalendarDays) {
  const auto got = parseHolidayArrangements(table2026(), 2026);
  const DateTime now = DateTime::local(2026, 3, 1, 15, 30);
  ASSERT_EQ(got.size(), 7);
  EXPECT_LT(got[0].daysFromNow(now), 0);  // 元旦 has passed
  EXPECT_LT(got[1].daysFromNow(now), 0);  // 春节
  EXPECT_EQ(got[2].daysFromNow(now), 34); // 清明节, 4 April
  // The day after the first rest day counts as passed although rest days remain.
  EXPECT_EQ(got[6].daysFromNow(DateTime::local(2026, 10, 2, 0, 0)), -1);
  EXPECT_EQ(got[6].daysFromNow(DateTime::local(2026, 10, 1, 23, 59)), 0);
  // Across a spring-forward night the count is still whole calendar days.
  EXPECT_EQ(got[2].daysFromNow(DateTime::local(2026, 3, 7, 23, 0)), 28);
}

TEST(HolidayArrangement, OutsideTheMakeupTableWorkDaysJoinWithinFiveDays) {
  WorkStateEntries t;
  rest(t, 2031, 10, 1, 10, 7);
  work(t, 2031, 9, 28);   // 3 days before the run
  work(t, 2031, 9, 20);   // 11 days before any run: dropped
  work(t, 2031, 10, 12);  // 5 days after its last day
  work(t, 2031, 10, 13);  // 6 days after: dropped
  const auto got = parseHolidayArrangements(t, 2031);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].workDays, (QList<DateTime>{d(2031, 9, 28), d(2031, 10, 12)}));
  EXPECT_EQ(holidayArrangementTotals(got).workDays, 2);
}

TEST(HolidayArrangement, RestDaysThreeApartShareARunFourApartDoNot) {
  WorkStateEntries t;
  rest(t, 2031, 9, 28, 9, 28);
  rest(t, 2031, 10, 1, 10, 2);
  rest(t, 2031, 10, 6, 10, 6);
  const auto got = parseHolidayArrangements(t, 2031);
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].restCount(), 3);
  EXPECT_EQ(got[0].name, q("中秋节"));  // starts 28 September, reaches into October
  EXPECT_EQ(got[1].restCount(), 1);
}

TEST(HolidayArrangement, NamesByFirstDayAndLunarDays) {
  struct Case {
    DateTime first;
    int days;
    const char* name;
  };
  const Case cases[] = {
      {d(2031, 1, 1), 3, "元旦"},
      {d(2031, 1, 29), 7, "春节"},
      {d(2023, 1, 21), 7, "春节"},    // begins before 28 January; holds 正月初一
      {d(2031, 3, 3), 1, "元宵节"},
      {d(2031, 4, 4), 3, "清明节"},
      {d(2031, 4, 30), 5, "劳动节"},
      {d(2026, 6, 19), 3, "端午节"},  // 19 June 2026 is 五月初五
      {d(2033, 9, 6), 3, "中秋节"},   // Mid-Autumn is 8 September 2033
      {d(2031, 9, 29), 5, "中秋节"},
      {d(2031, 10, 1), 7, "国庆节"},
      {d(2031, 11, 11), 1, "假日"},
  };
  for (const auto& c : cases) {
    QList<DateTime> days;
    for (int i = 0; i < c.days; ++i) days << c.first.addDays(i);
    EXPECT_EQ(inferHolidayName(c.first, days), q(c.name)) << c.first.toIso8601().toStdString();
  }
}

TEST(HolidayArrangement, NewYearRunFromDecemberStaysWholeInTheYearItEnds) {
  WorkStateEntries t;
  rest(t, 2022, 12, 31, 12, 31);
  rest(t, 2023, 1, 1, 1, 2);
  rest(t, 2023, 1, 21, 1, 27);
  work(t, 2023, 1, 28);
  work(t, 2023, 1, 29);
  const auto y2023 = parseHolidayArrangements(t, 2023);
  ASSERT_EQ(y2023.size(), 2);
  EXPECT_EQ(y2023[0].name, q("元旦"));
  EXPECT_EQ(y2023[0].startDate, d(2022, 12, 31));
  EXPECT_EQ(y2023[0].restCount(), 3);
  EXPECT_EQ(y2023[0].restRangeText(), q("12月31日—1月2日"));
  EXPECT_EQ(y2023[1].name, q("春节"));
  EXPECT_EQ(y2023[1].workDays, (QList<DateTime>{d(2023, 1, 28), d(2023, 1, 29)}));
  // The year before does not show the New Year of 2023 as a stray "假日".
  EXPECT_TRUE(parseHolidayArrangements(t, 2022).isEmpty());
}

TEST(HolidayArrangement, MalformedEntriesChangeNothing) {
  WorkStateEntries t = table2026();
  const auto before = parseHolidayArrangements(t, 2026);
  t.emplace_back(QStringLiteral("20260801"), q("假"));
  t.emplace_back(QStringLiteral("2026081"), q("休"));
  t.emplace_back(QStringLiteral("202608011"), q("休"));
  t.emplace_back(QStringLiteral("20270801"), q("休"));
  t.emplace_back(QStringLiteral("2026ab01"), q("休"));
  EXPECT_EQ(parseHolidayArrangements(t, 2026), before);
}

TEST(HolidayArrangement, RestRangeTextAndWeekNames) {
  HolidayArrangement one{q("端午节"), d(2025, 5, 31), {d(2025, 5, 31)}, {}};
  EXPECT_EQ(one.restRangeText(), q("5月31日"));
  HolidayArrangement three{q("端午节"), d(2025, 5, 31), {d(2025, 5, 31), d(2025, 6, 1), d(2025, 6, 2)}, {}};
  EXPECT_EQ(three.restRangeText(), q("5月31日—6月2日"));
  EXPECT_EQ(HolidayArrangement{}.restRangeText(), QString());
  EXPECT_EQ(holidayWeekName(d(2025, 1, 26)), q("周日"));
  EXPECT_EQ(holidayWeekName(d(2025, 2, 8)), q("周六"));
  EXPECT_EQ(holidayWeekName(d(2026, 3, 2)), q("周一"));
}

}  // namespace holiday_arrangement_test
