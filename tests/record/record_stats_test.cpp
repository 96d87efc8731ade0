// Record statistics: numeric values and units, spans, streaks, periods and
// the distributions of the analysis payload.

#include "record/utils/record_stats.h"

#include <gtest/gtest.h>

namespace {

RecordItem at(int y, int m, int d, const QString& value = {}, const QString& unit = {}, const QString& type = {}) {
  RecordItem r;
  r.name = QStringLiteral("体重");
  r.year = y;
  r.month = m;
  r.day = d;
  r.value = value;
  r.unit = unit;
  r.type = type;
  return r;
}

TEST(RecordStats, NumericValues) {
  const struct {
    const char16_t* text;
    std::optional<double> value;
  } cases[] = {
      {u" 12.5 ", 12.5}, {u".5", 0.5},        {u"5.", 5.0},          {u"-1e3", -1000.0}, {u"+2E-1", 0.2},
      {u"\uFEFF7\u3000", 7.0}, {u"", std::nullopt}, {u"12kg", std::nullopt}, {u"1,5", std::nullopt},
      {u"Infinity", std::nullopt}, {u"NaN", std::nullopt}, {u"1e999", std::nullopt}, {u"1 000", std::nullopt},
      {u".", std::nullopt},   {u"e5", std::nullopt},  {u"1e", std::nullopt}, {u"-", std::nullopt},
      {u"\u0663", std::nullopt},  // digits are ASCII only
      {u"0.00000000000000000000000000000000000000000000000000000000000000000000000125", 1.25e-72},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(tryParseRecordNumericValue(text), c.value) << text.toStdString();
  }
}

TEST(RecordStats, UnitsDecideWhetherValuesAddUp) {
  const DateTime now = DateTime::local(2024, 3, 20, 12);
  QList<RecordItem> records = {at(2024, 3, 20, "60", "kg"), at(2024, 3, 19, "61", " kg"), at(2024, 3, 18, "", "kg")};
  Json stats = calculateRecordStats(records, now);
  EXPECT_EQ(stats["canShowNumericStats"], true);
  EXPECT_EQ(stats["unit"], "kg");
  EXPECT_EQ(stats["totalValue"], "121.0");
  EXPECT_EQ(detectRecordUnit(records), "kg");
  records << at(2024, 3, 17, "60", "lb");
  stats = calculateRecordStats(records, now);
  EXPECT_EQ(stats["hasMixedUnits"], true);
  EXPECT_EQ(stats["totalValue"], "0.0");
  EXPECT_EQ(stats["thisWeekValue"], "0.0");
  // Numbers with blank units: one unit, the empty one.
  stats = calculateRecordStats({at(2024, 3, 20, "3"), at(2024, 3, 19, "4", "  ")}, now);
  EXPECT_EQ(stats["canShowNumericStats"], true);
  EXPECT_EQ(stats["unit"], "");
  EXPECT_EQ(stats["totalValue"], "7.0");
}

TEST(RecordStats, EmptyListGivesZeros) {
  const Json stats = calculateRecordStats({}, DateTime::local(2024, 3, 20));
  EXPECT_EQ(json::dump(stats),
            R"({"count":0,"recordDays":0,"avgFrequency":"0.0","totalValue":"0.0","unit":"","canShowNumericStats":false,)"
            R"("hasMixedUnits":false,"thisWeek":0,"thisMonth":0,"thisYear":0,"lastWeek":0,"lastMonth":0,"lastYear":0,)"
            R"("thisWeekValue":"0.0","thisMonthValue":"0.0","thisYearValue":"0.0","lastWeekValue":"0.0",)"
            R"("lastMonthValue":"0.0","lastYearValue":"0.0"})");
}

TEST(RecordStats, SpansFrequencyAndGranularity) {
  const QList<RecordItem> three = {at(2024, 3, 10), at(2024, 3, 2), at(2024, 3, 1)};
  EXPECT_EQ(calculateRecordSpanDays(three), 9);
  const Json stats = calculateRecordStats(three, DateTime::local(2024, 3, 20));
  EXPECT_EQ(stats["recordDays"], 3);
  EXPECT_EQ(stats["avgFrequency"], "3.0");
  EXPECT_EQ(calculateRecordStats({at(2024, 3, 1)}, DateTime::local(2024, 3, 20))["avgFrequency"], "1.0");
  const struct {
    int span;
    const char* granularity;
  } cases[] = {{45, "day"}, {46, "week"}, {365, "week"}, {366, "month"}};
  for (const auto& c : cases) {
    const DateTime end = DateTime::local(2023, 1, 1).addDays(c.span);
    const QList<RecordItem> records = {at(end.year(), end.month(), end.day()), at(2023, 1, 1)};
    EXPECT_EQ(suggestRecordChartGranularity(records), c.granularity) << c.span;
  }
}

TEST(RecordStats, Streaks) {
  const DateTime now = DateTime::local(2024, 3, 20, 23, 30);
  EXPECT_EQ(calculateRecordCurrentStreak({at(2024, 3, 20), at(2024, 3, 19), at(2024, 3, 17)}, now), 2);
  EXPECT_EQ(calculateRecordCurrentStreak({at(2024, 3, 5), at(2024, 3, 4), at(2024, 3, 3)}, now), 3);
  EXPECT_EQ(calculateRecordCurrentStreak({at(2024, 3, 21)}, now), 0);
  EXPECT_EQ(calculateRecordCurrentStreak({at(2024, 3, 21), at(2024, 3, 20)}, now), 1);
  // Across a year and a month end.
  EXPECT_EQ(calculateRecordCurrentStreak({at(2024, 1, 1), at(2023, 12, 31), at(2023, 12, 30)}, DateTime::local(2024, 1, 1)), 3);
  EXPECT_EQ(calculateRecordCurrentStreak({}, now), 0);
}

TEST(RecordStats, WeeksAreRollingWindowsOfWholeElapsedDays) {
  // 20:00 today: a record of seven days ago at 00:00 lies 7 days 20 hours back;
  // tomorrow's lies 4 hours ahead, which cuts to day 0; the day after, to day -1.
  const DateTime now = DateTime::local(2024, 3, 20, 20);
  const Json stats = calculateRecordStats({at(2024, 3, 22), at(2024, 3, 21), at(2024, 3, 14), at(2024, 3, 13),
                                           at(2024, 3, 7), at(2024, 2, 29), at(2023, 5, 1)},
                                          now);
  EXPECT_EQ(stats["thisWeek"], 2);   // tomorrow and the 14th (6 days 20 hours back)
  EXPECT_EQ(stats["lastWeek"], 2);   // the 13th and the 7th (13 days 20 hours back)
  EXPECT_EQ(stats["thisMonth"], 5);
  EXPECT_EQ(stats["lastMonth"], 1);
  EXPECT_EQ(stats["thisYear"], 6);
  EXPECT_EQ(stats["lastYear"], 1);
  // In January, December of the year before is last month and last year.
  const Json january = calculateRecordStats({at(2024, 12, 31, "2")}, DateTime::local(2025, 1, 3));
  EXPECT_EQ(january["lastMonth"], 1);
  EXPECT_EQ(january["lastYear"], 1);
  EXPECT_EQ(january["lastMonthValue"], "2.0");
  EXPECT_EQ(january["thisWeek"], 1);
}

// Across a spring-forward night a week of calendar days is an hour short of
// seven days, so a record of seven dates back still lies in this week.
TEST(RecordStats, WeeksAroundClockChangesCountElapsedTime) {
  const DateTime now = DateTime::local(2024, 3, 17, 0, 30);
  const Json stats = calculateRecordStats({at(2024, 3, 10), at(2024, 3, 11)}, now);
  const bool shortWeek = DateTime::local(2024, 3, 10).durationTo(now) < std::chrono::hours(7 * 24);
  EXPECT_EQ(stats["thisWeek"], shortWeek ? 2 : 1);
  EXPECT_EQ(stats["lastWeek"], shortWeek ? 0 : 1);
}

TEST(RecordStats, Distributions) {
  QList<RecordItem> records;
  for (const char* t : {"A", "B", "C", "A", "D", "C", "A", "C", "D"}) records << at(2024, 3, 4, {}, {}, t);
  records << at(2024, 3, 10, {}, {}, "  ");
  Json types = buildRecordTypeDistribution(records);
  QStringList order;
  for (const Json& t : types) order << QString::fromStdString(t["type"].get<std::string>());
  EXPECT_EQ(order, (QStringList{"A", "C", "D", "B", "未分类"}));
  const Json weekdays = buildWeekdayDistribution(records);
  ASSERT_EQ(weekdays.size(), 7u);
  EXPECT_EQ(weekdays[0], (Json{{"weekday", "周一"}, {"count", 9}}));  // 2024-03-04 was a Monday
  EXPECT_EQ(weekdays[6], (Json{{"weekday", "周日"}, {"count", 1}}));
  const Json trend = buildMonthlyTrend({at(2025, 1, 2, "1.5"), at(2024, 8, 1, "2"), at(2024, 7, 31, "9")}, true,
                                       DateTime::local(2025, 1, 15));
  ASSERT_EQ(trend.size(), 6u);
  EXPECT_EQ(trend[0], (Json{{"month", "2024-08"}, {"count", 1}, {"value", "2.0"}}));
  EXPECT_EQ(trend[5], (Json{{"month", "2025-01"}, {"count", 1}, {"value", "1.5"}}));
  EXPECT_FALSE(buildMonthlyTrend({}, false, DateTime::local(2025, 1, 15))[0].contains("value"));
}

TEST(RecordStats, RecentIntervals) {
  QList<RecordItem> records;
  for (int i = 0; i < 25; ++i) records << at(2024, 3, 25 - i);
  EXPECT_EQ(buildRecentIntervals(records).size(), 20u);
  const Json same = buildRecentIntervals({at(2024, 3, 2), at(2024, 3, 2), at(2024, 2, 28)});
  EXPECT_EQ(same[0], (Json{{"fromDate", "2024-03-02"}, {"toDate", "2024-03-02"}, {"intervalDays", 0}}));
  EXPECT_EQ(same[1], (Json{{"fromDate", "2024-02-28"}, {"toDate", "2024-03-02"}, {"intervalDays", 3}}));
  EXPECT_TRUE(buildRecentIntervals({at(2024, 3, 2)}).empty());
}

}  // namespace
