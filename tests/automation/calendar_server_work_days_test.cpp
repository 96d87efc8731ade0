// The calendar and work-day methods of the automation server.

#include "automation/server_fixture.h"

#include <gtest/gtest.h>

using namespace server_test;

namespace {

struct ServerWorkDays : ServerFixture {
  ServerWorkDays() : ServerFixture(30000, /*serve=*/false) {}
};

TEST(CalendarServerWorkDays, CountsIncludeBothEndsInEitherOrder) {
  ServerWorkDays f;
  struct Case {
    const char* start;
    const char* end;
    int workdays, weekend, holidays, makeup, total;
  };
  const Case cases[] = {
      {"2026-03-09", "2026-03-15", 5, 2, 0, 0, 7},
      {"2026-03-15", "2026-03-09", 5, 2, 0, 0, 7},
      {"2026-03-10", "2026-03-10", 1, 0, 0, 0, 1},
      // National Day 2025: 1–8 October rest, Sunday 28 September and Saturday 11 October worked.
      {"2025-09-28", "2025-10-11", 6, 0, 8, 2, 14},
      // Calendar days, not 24-hour steps: a time of day does not shorten the range.
      {"2026-03-09T18:00:00", "2026-03-15T08:00:00", 5, 2, 0, 0, 7},
  };
  for (const Case& c : cases) {
    const Json reply = f.call("count_workdays", Json{{"start", c.start}, {"end", c.end}});
    EXPECT_EQ(reply["workday_count"], c.workdays) << c.start << " " << c.end;
    EXPECT_EQ(reply["weekend_count"], c.weekend) << c.start;
    EXPECT_EQ(reply["holiday_count"], c.holidays) << c.start;
    EXPECT_EQ(reply["makeup_workday_count"], c.makeup) << c.start;
    EXPECT_EQ(reply["total_days"], c.total) << c.start;
    EXPECT_EQ(reply["weekday"], reply["weekend_count"]);
  }
}

TEST(CalendarServerWorkDays, AnyRangeIsCountedByArithmetic) {
  ServerWorkDays f;
  const Json all = f.call("count_workdays", Json{{"start", "0001-01-01"}, {"end", "9999-12-31"}});
  EXPECT_EQ(all["total_days"], 3652059);
  // Every day counts once among working, weekend and holiday days.
  EXPECT_EQ(all["workday_count"].get<int>() + all["weekend_count"].get<int>() + all["holiday_count"].get<int>(), 3652059);
  EXPECT_GT(all["holiday_count"].get<int>(), 0);
  const Json wide = f.call("count_workdays", Json{{"start", "-100000-01-01"}, {"end", "+100000-12-31"}});
  EXPECT_EQ(wide.value("success", false), true) << wide.dump();
  EXPECT_EQ(wide["total_days"], 73'048'500 + 366);  // 500 cycles of 400 years, and the leap year 100000
  // Years beyond what a date-time holds are refused, not wrapped into other dates.
  const Json beyond = f.call("count_workdays", Json{{"start", "-999999-01-01"}, {"end", "+999999-12-31"}});
  EXPECT_EQ(beyond, (Json{{"success", false}, {"error", "日期格式错误"}}));
}

TEST(CalendarServerWorkDays, SpecialDaysOfARangeInDateOrder) {
  ServerWorkDays f;
  const Json reply = f.call("list_special_workdays", Json{{"start", "2025-09-27"}, {"end", "2025-10-12"}});
  QStringList days;
  for (const Json& r : reply["workday_list"]) {
    EXPECT_FALSE(r.contains("success"));
    days << QString::fromStdString(r["date"].get<std::string>()) + QString::fromStdString(r["work_state"].get<std::string>());
  }
  EXPECT_EQ(days, (QStringList{"2025-09-28班", "2025-10-01休", "2025-10-02休", "2025-10-03休", "2025-10-04休",
                               "2025-10-05休", "2025-10-06休", "2025-10-07休", "2025-10-08休", "2025-10-11班"}));
  EXPECT_EQ(f.call("list_special_workdays", Json{{"start", "2026-03-01"}, {"end", "2026-03-31"}}),
            (Json{{"success", true}, {"workday_list", Json::array()}}));
  // Whole values are compared: a start later in the day than the end leaves the end's day out.
  const auto listed = [&](const char* start, const char* end) {
    QStringList out;
    const Json reply = f.call("list_special_workdays", Json{{"start", start}, {"end", end}});
    for (const Json& r : reply["workday_list"]) out << QString::fromStdString(r["date"].get<std::string>());
    return out;
  };
  EXPECT_EQ(listed("2025-10-01T20:00", "2025-10-01T08:00"), QStringList{});
  EXPECT_EQ(listed("2025-10-01T20:00", "2025-10-03T08:00"), (QStringList{"2025-10-01", "2025-10-02"}));
  EXPECT_EQ(listed("2025-10-01T08:00", "2025-10-03 08:00"), (QStringList{"2025-10-01", "2025-10-02", "2025-10-03"}));
  EXPECT_EQ(listed("2025-10-01T08:00:00+08:00", "2025-10-02T07:59:59+08:00"), QStringList{"2025-10-01"});
  EXPECT_EQ(listed("2025-10-01", "2025-10-03T00:00"), (QStringList{"2025-10-01", "2025-10-02", "2025-10-03"}));
}

TEST(CalendarServerWorkDays, DateParamsAndTheirFailures) {
  ServerWorkDays f;
  // The date as written, also with a zone designator after the time.
  EXPECT_EQ(f.call("get_work_state", Json{{"date", "2025-10-01T00:30:00+08:00"}})["date"], "2025-10-01");
  EXPECT_EQ(f.call("get_work_state", Json{{"date", "2025-09-30T23:30:00-05:00"}})["date"], "2025-09-30");
  EXPECT_EQ(f.call("get_work_state", Json::object()), (Json{{"success", false}, {"error", "请传递 date 参数"}}));
  EXPECT_EQ(f.call("get_work_state", Json{{"date", "tomorrow"}}), (Json{{"success", false}, {"error", "日期格式错误"}}));
  EXPECT_EQ(f.call("count_workdays", Json{{"start", "2026-01-01"}}),
            (Json{{"success", false}, {"error", "请传递 start 和 end 参数"}}));
  EXPECT_EQ(f.call("get_work_state", Json{{"date", 20251001}}).value("success", true), false);
}

TEST(CalendarServerWorkDays, SolarToLunar) {
  ServerWorkDays f;
  const Json today = f.call("solar_to_lunar", Json::object());
  EXPECT_EQ(today["solar"]["date_str"], "2026-03-10");  // the engine's clock
  // Three texts that are no numbers count as none given: today.
  EXPECT_EQ(f.call("solar_to_lunar", Json{{"year", "abc"}, {"month", "x"}, {"day", "y"}})["solar"]["date_str"], "2026-03-10");
  const Json leap = f.call("solar_to_lunar", Json{{"year", "2025"}, {"month", 8}, {"day", 1}});
  EXPECT_EQ(leap["lunar"]["month"], -6);
  EXPECT_EQ(leap["lunar"]["is_leap_month"], true);
  EXPECT_EQ(leap["lunar"]["month_cn"], "闰六");
  EXPECT_EQ(leap.begin().key(), "success");
  const std::pair<Json, const char*> failures[] = {
      {Json{{"year", 2025}}, "请传递 year, month, day 参数，或全部不传表示今天"},
      // A value that does not read as an integer counts as missing.
      {Json{{"year", 2025.0}, {"month", 1}, {"day", 1}}, "请传递 year, month, day 参数，或全部不传表示今天"},
      {Json{{"year", "2025"}, {"month", "一月"}, {"day", 1}}, "请传递 year, month, day 参数，或全部不传表示今天"},
  };
  for (const auto& [params, error] : failures)
    EXPECT_EQ(f.call("solar_to_lunar", params), (Json{{"success", false}, {"error", error}})) << params.dump();
  // A month or day out of range rolls over into the neighbouring months and years.
  const std::pair<Json, const char*> rolled[] = {
      {Json{{"year", 2025}, {"month", 13}, {"day", 1}}, "2026-01-01"},
      {Json{{"year", 2025}, {"month", 2}, {"day", 30}}, "2025-03-02"},
      {Json{{"year", 2025}, {"month", 3}, {"day", 0}}, "2025-02-28"},
      {Json{{"year", 2025}, {"month", 0}, {"day", 1}}, "2024-12-01"},
      {Json{{"year", 2024}, {"month", -1}, {"day", 31}}, "2023-12-01"},
  };
  for (const auto& [params, date] : rolled)
    EXPECT_EQ(f.call("solar_to_lunar", params)["solar"]["date_str"], date) << params.dump();
}

TEST(CalendarServerWorkDays, LunarToSolar) {
  ServerWorkDays f;
  const Json newYear = f.call("lunar_to_solar", Json{{"year", 2026}, {"month", 1}, {"day", 1}});
  EXPECT_EQ(newYear["solar"]["date_str"], "2026-02-17");
  EXPECT_EQ(newYear["week"], "星期二");
  EXPECT_EQ(f.call("lunar_to_solar", Json{{"year", 2025}, {"month", -6}, {"day", 1}})["solar"]["date_str"], "2025-07-25");
  // The number 1 is no leap flag.
  EXPECT_EQ(f.call("lunar_to_solar", Json{{"year", 2025}, {"month", 6}, {"day", 1}, {"is_leap_month", 1}})["solar"]["date_str"],
            "2025-06-25");
  EXPECT_EQ(f.call("lunar_to_solar", Json{{"year", 2026}, {"month", 6}, {"day", 1}, {"is_leap_month", "true"}})["error"],
            "wrong lunar year 2026 month -6");
  EXPECT_EQ(f.call("lunar_to_solar", Json{{"year", 2026}, {"month", 1}, {"day", 0}})["error"], "lunar day must bigger than 0");
  EXPECT_EQ(f.call("lunar_to_solar", Json{{"year", 2026}}), (Json{{"success", false}, {"error", "请传递 year, month, day 参数"}}));
}

}  // namespace
