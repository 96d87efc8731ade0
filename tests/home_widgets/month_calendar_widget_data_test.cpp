#include "home_widgets/month_calendar_widget_data.h"

#include "days_matter/special_day_fixture.h"
#include "support/text.h"
#include "widget_golden.h"

#include <gtest/gtest.h>

namespace month_calendar_test {

WidgetDayFacts plainFacts(int, int, int) {
  WidgetDayFacts f;
  f.lunarMonth = 2;
  f.lunarDay = 6;
  f.ganzhiYear = q("乙巳");
  f.ganzhiMonth = q("己卯");
  f.ganzhiDay = q("甲子");
  f.shengXiao = q("蛇");
  return f;
}

TEST(MonthCalendarWidgetData, MonthGrids) {
  struct Case {
    const char* why;
    int year, month, weekStart;
    int rows, leading;
    const char* monthKey;
  };
  const Case cases[] = {
      {"a month beginning on the week start has no leading days", 2025, 9, 1, 5, 0, "202509"},
      {"a 28-day February beginning on the week start: four rows", 2027, 2, 1, 4, 0, "202702"},
      {"a 31-day month beginning on the week's last day: six rows", 2026, 3, 1, 6, 6, "202603"},
      {"weeks from Sunday, a month beginning on Saturday: six leading days", 2025, 2, 7, 5, 6, "202502"},
      {"weeks from Monday, the same month: five leading days", 2025, 2, 1, 5, 5, "202502"},
      {"month 0 is December of the year before", 2025, 0, 1, 6, 6, "202412"},
      {"month 14 is February of the year after", 2026, 14, 1, 4, 0, "202702"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const WidgetMonthGrid g = WidgetMonthGrid::of(c.year, c.month, c.weekStart);
    EXPECT_EQ(g.monthKey, c.monthKey);
    EXPECT_EQ(g.rows, c.rows);
    ASSERT_EQ(g.cells.size(), c.rows * 7);
    EXPECT_EQ(g.cells.at(c.leading), QString(c.monthKey) + "01");
    // Every cell is the day after the one before it.
    for (qsizetype i = 1; i < g.cells.size(); ++i) {
      const QString& a = g.cells.at(i - 1);
      const DateTime next =
          DateTime::local(a.left(4).toInt(), a.mid(4, 2).toInt(), a.right(2).toInt()).addDays(1);
      EXPECT_EQ(g.cells.at(i), CalendarManager::formatDate(next.year(), next.month(), next.day()));
    }
  }
}

TEST(MonthCalendarWidgetData, KeysInWriteOrder) {
  const QStringList week = {q("一"), q("二"), q("三"), q("四"), q("五"), q("六"), q("日")};
  const WidgetKeyValues keys = buildMonthCalendarWidgetData(DateTime::local(2025, 1, 15, 12), 1, week, plainFacts);
  ASSERT_FALSE(keys.isEmpty());
  EXPECT_EQ(keys[0].key, "weekInfo");
  EXPECT_EQ(keys[0].value, "[\"一\",\"二\",\"三\",\"四\",\"五\",\"六\",\"日\"]");
  QStringList months;
  int rowCountAt = -1;
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (keys[i].key.size() == 6) months.append(keys[i].key);
    if (keys[i].key == "rowCount") {
      rowCountAt = int(i);
      EXPECT_TRUE(keys[i].value.is_number_integer());
      EXPECT_EQ(keys[i].value, 5);  // January 2025 from Monday: 2 leading + 31 days
      EXPECT_EQ(keys[i - 1].key, "202501");
    } else {
      EXPECT_TRUE(keys[i].value.is_string()) << keys[i].key.toStdString();
    }
  }
  // January: the three months before are October to December of the year before.
  EXPECT_EQ(months, (QStringList{"202410", "202411", "202412", "202501", "202502", "202503", "202504"}));
  EXPECT_GT(rowCountAt, 0);
  // Each grid's cells follow its month key, trailing days of one month written again for the next.
  EXPECT_EQ(keys[1].key, "202410");
  EXPECT_EQ(keys[2].key, "20240930");
  const Json record = *json::parse(keys[2].value.get<std::string>());
  EXPECT_EQ(record["year"], 2024);
  EXPECT_EQ(record["month"], 9);
  EXPECT_EQ(record["day"], 30);
}

TEST(MonthCalendarWidgetData, CellsOutsideTheCalendarRange) {
  const WidgetKeyValues keys = buildMonthCalendarWidgetData(DateTime::local(1900, 1, 20), 1, {}, plainFacts);
  for (const WidgetKeyValue& kv : keys) {
    if (kv.key == "189910" || kv.key == "189911" || kv.key == "189912") {
      const Json cells = *json::parse(kv.value.get<std::string>());
      for (const Json& c : cells) EXPECT_TRUE(c == "" || c.get<std::string>().rfind("1900", 0) == 0) << kv.key.toStdString();
    }
    EXPECT_FALSE(kv.key.size() == 8 && kv.key.startsWith("1899")) << "no record before 1900: " << kv.key.toStdString();
  }
  // January 1900 from Sunday: 1 January 1900 is a Monday, so its one leading cell is empty.
  const WidgetMonthGrid january = WidgetMonthGrid::of(1900, 1, 7);
  EXPECT_EQ(january.cells.first(), "");
}

TEST(MonthCalendarWidgetData, DayRecords) {
  WidgetDayFacts f = plainFacts(0, 0, 0);
  struct Case {
    const char* why;
    std::function<void(WidgetDayFacts&)> facts;
    const char* lunarMonth;
    const char* gridHoliday;
    const char* gridStarday;
    const char* todayStarday;
  };
  const Case cases[] = {
      {"an ordinary day", [](WidgetDayFacts&) {}, "二", "", "", ""},
      {"a leap month", [](WidgetDayFacts& d) { d.lunarMonth = -4; }, "闰四", "", "", ""},
      {"a holiday on a solar term: the grid names the holiday, today the term",
       [](WidgetDayFacts& d) {
         d.holidayName = q("清明节");
         d.solarTerm = q("清明");
       },
       "二", "清明节", "清明节", "清明"},
      {"a 数九 label when the setting shows it", [](WidgetDayFacts& d) { d.sanfuShujiu = q("冬一九"); }, "二", "",
       "冬一九", "冬一九"},
      {"setting off: no label, an empty subtitle", [](WidgetDayFacts& d) { d.sanfuShujiu.reset(); }, "二", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WidgetDayFacts facts = f;
    c.facts(facts);
    const WidgetDateInfo grid = WidgetDateInfo::forGrid(2025, 3, 8, facts);
    const WidgetDateInfo today = WidgetDateInfo::forToday(2025, 3, 8, facts);
    EXPECT_EQ(grid.lunarMonth, c.lunarMonth);
    EXPECT_EQ(grid.holiday, c.gridHoliday);
    EXPECT_EQ(grid.starday, c.gridStarday);
    EXPECT_EQ(today.holiday, "");
    EXPECT_EQ(today.starday, c.todayStarday);
    EXPECT_TRUE(grid.isWeekend);  // 8 March 2025 is a Saturday
  }
  f.workState = q("班");
  f.weekendRest = q("休");
  EXPECT_EQ(WidgetDateInfo::forGrid(2025, 3, 8, f).workState, "班");
  f.workState.clear();
  EXPECT_EQ(WidgetDateInfo::forGrid(2025, 3, 8, f).workState, "休");
  EXPECT_FALSE(WidgetDateInfo::forGrid(2025, 3, 7, f).isWeekend);

  f.holidayName = q("妇女节");
  expectWidgetGolden(WidgetDateInfo::forGrid(2025, 3, 8, f).toMap(), "month_day_record.json");
}

// Today's key is a cell of the month grid as well as today's own record. On a
// holiday the two records differ (only the grid names the holiday), so one update
// once wrote the key twice with different values, and every update of a holiday
// changed the file though nothing had changed.
TEST(MonthCalendarWidgetData, TodaysCellCarriesTodaysRecord) {
  const auto facts = [](int y, int m, int d) {
    WidgetDayFacts f = plainFacts(y, m, d);
    if (m == 1 && d == 1) f.holidayName = q("元旦");
    if (m == 1 && d == 9) f.holidayName = q("腊八节");
    return f;
  };
  for (const DateTime& now : {DateTime::local(2027, 1, 1, 0, 30), DateTime::local(2027, 1, 1, 10),
                              DateTime::local(2027, 1, 9, 23, 59)}) {
    SCOPED_TRACE(now.toIso8601().toStdString());
    const WidgetKeyValue today = buildTodayWidgetDateInfo(now, facts);
    int todayWrites = 0;
    for (const WidgetKeyValue& kv : buildMonthCalendarWidgetData(now, 1, {}, facts)) {
      if (kv.key == today.key) {
        ++todayWrites;
        EXPECT_EQ(kv.value, today.value);
      }
      // Holidays other than today keep their name in the grid.
      if (kv.key != today.key && (kv.key == "20270101" || kv.key == "20270109"))
        EXPECT_NE((*json::parse(kv.value.get<std::string>()))["holiday"], "") << kv.key.toStdString();
    }
    EXPECT_GE(todayWrites, 1);
  }
}

TEST(MonthCalendarWidgetData, RecordsFromTheCalendar) {
  SpecialDayFixture fx;
  const DateTime now = DateTime::local(2025, 1, 29, 8);
  const WidgetKeyValue today = buildTodayWidgetDateInfo(*fx.engine, now);
  EXPECT_EQ(today.key, "20250129");
  const Json record = *json::parse(today.value.get<std::string>());
  EXPECT_EQ(record["lunarMonth"], "正");
  EXPECT_EQ(record["lunarDay"], "初一");
  EXPECT_EQ(record["ganzhiYear"], "乙巳");
  EXPECT_EQ(record["shengXiao"], "蛇");
  EXPECT_EQ(record["holiday"], "");

  const WidgetKeyValues keys = buildMonthCalendarWidgetData(*fx.engine, now);
  const auto found = std::find_if(keys.begin(), keys.end(), [](const WidgetKeyValue& kv) { return kv.key == "20250129"; });
  ASSERT_NE(found, keys.end());
  EXPECT_EQ((*json::parse(found->value.get<std::string>()))["lunarDay"], "初一");
}

}  // namespace month_calendar_test
