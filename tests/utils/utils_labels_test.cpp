#include "engine/engine.h"
#include "support/text.h"
#include "time/time_zone_database.h"
#include "time/utils_labels.h"

#include <gtest/gtest.h>

namespace {

class UtilsLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TimeZoneDatabase::deviceZoneId() != q("Asia/Shanghai")) GTEST_SKIP() << "needs TZ=Asia/Shanghai";
  }
  void setNow(const DateTime& local) { clock->setMicros(local.microsecondsSinceEpoch()); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{Engine::Options{.clock = clock}};
};
}  // namespace

TEST_F(UtilsLabels, TimesAndDates) {
  setNow(DateTime::local(2026, 6, 1, 12));
  EXPECT_EQ(Utils::formatTimePart(DateTime::local(2026, 1, 1, 9, 5)), q("09:05"));
  EXPECT_EQ(Utils::formatDatePart(engine, DateTime::local(2026, 3, 5, 9)), q("3月5日 周四"));
  EXPECT_EQ(Utils::formatDatePart(engine, DateTime::local(2023, 3, 5)), q("2023年3月5日 周日"));
  EXPECT_EQ(Utils::formatDatePart(engine, DateTime::local(2025, 12, 31)), q("2025年12月31日 周三"));
  EXPECT_EQ(Utils::formatClockRange(DateTime::local(2026, 1, 1, 9), DateTime::local(2026, 1, 1, 9, 0, 45)), q("09:00"));
  EXPECT_EQ(Utils::formatClockRange(DateTime::local(2026, 1, 1, 9), DateTime::local(2026, 1, 1, 10, 30), q("~")),
            q("09:00~10:30"));
  EXPECT_EQ(Utils::formatClockRange(DateTime::local(2026, 1, 1, 9), std::nullopt), q("09:00"));
  EXPECT_EQ(Utils::formatClockRange(DateTime::local(2026, 1, 1, 9), DateTime::local(2026, 1, 1, 10)), q("09:00 - 10:00"));
}

TEST_F(UtilsLabels, SmartDateLabels) {
  struct Case {
    DateTime now, value;
    const char* label;
  } cases[] = {
      // Seen on Monday 2 March 2026.
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 2, 23, 59), "今天"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 3), "明天"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 4, 8), "后天"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 1, 23), "昨天"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 2, 28), "前天"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 8), "周日"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 10), "下周二"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 15), "下周日"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 16), "3月16日"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 22), "3月22日"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 2, 23), "上周一"},
      {DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 2, 22), "2月22日"},
      // Seen on Wednesday 4 March 2026.
      {DateTime::local(2026, 3, 4, 10), DateTime::local(2026, 2, 23), "上周一"},
      {DateTime::local(2026, 3, 4, 10), DateTime::local(2026, 3, 2), "前天"},
      {DateTime::local(2026, 3, 4, 10), DateTime::local(2026, 3, 1), "上周日"},
      {DateTime::local(2027, 1, 1, 10), DateTime::local(2026, 12, 1), "12月1日"},
      // UTC values count by their own date.
      {DateTime::local(2026, 3, 2, 10), DateTime::utc(2026, 3, 3, 23), "明天"},
      // 17 April 1988 had 23 hours here (daylight saving began): still one day to the 18th.
      {DateTime::local(1988, 4, 17, 12), DateTime::local(1988, 4, 18), "明天"},
      {DateTime::local(1988, 4, 16, 12), DateTime::local(1988, 4, 18), "后天"},
      {DateTime::local(1988, 9, 11, 12), DateTime::local(1988, 9, 10, 12), "昨天"},
  };
  for (const auto& c : cases) {
    setNow(c.now);
    EXPECT_EQ(Utils::formatSmartDateLabel(engine, c.value), q(c.label)) << c.now.toIso8601().toStdString() << " " << c.value.toIso8601().toStdString();
  }
}

TEST_F(UtilsLabels, ScheduleRanges) {
  setNow(DateTime::local(2026, 6, 1, 12));
  struct Case {
    DateTime start, end;
    bool allDay;
    Utils::ScheduleRangeOptions options;
    const char* text;
  } cases[] = {
      {DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 10), false, {}, "3月5日 周四 09:00 - 10:00"},
      {DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 9, 0, 30), false, {}, "3月5日 周四 09:00"},
      {DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 10), false,
       {.startTimezone = q("America/New_York"), .endTimezone = q("Asia/Tokyo"), .skipTimezoneConversion = true},
       "3月5日 周四 09:00 New York (GMT-05:00) - 10:00 Tokyo (GMT+09:00)"},
      {DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 10), false,
       {.startTimezone = q("America/St_Johns"), .endTimezone = q("America/St_Johns"), .skipTimezoneConversion = true},
       "3月5日 周四 09:00 - 10:00 St Johns (GMT-03:30)"},
      {DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 10), false,
       {.startTimezone = q("UTC+05:30"), .endTimezone = q("Mars/Base"), .skipTimezoneConversion = true},
       "3月5日 周四 09:00 UTC+05:30 (GMT+05:30) - 10:00 Mars/Base"},
      // Converted into the local zone: no labels.
      {DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 10), false,
       {.startTimezone = q("America/New_York")}, "3月5日 周四 22:00 - 23:00"},
      {DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 12), false,
       {.startTimezone = q("America/New_York")}, "3月5日 周四 22:00 - 3月6日 周五 01:00"},
      // Years: the timed form shows both when the range leaves the year, the all-day form only the end's.
      {DateTime::local(2026, 12, 31, 22), DateTime::local(2027, 1, 1, 1), false, {},
       "2026年12月31日 周四 22:00 - 2027年1月1日 周五 01:00"},
      {DateTime::local(2026, 12, 31), DateTime::local(2027, 1, 1), true, {}, "12月31日 周四 - 2027年1月1日 周五"},
      {DateTime::local(2026, 3, 5), DateTime::local(2026, 3, 5), true, {}, "3月5日 周四"},
      {DateTime::local(2025, 3, 5), DateTime::local(2025, 3, 6), true, {}, "2025年3月5日 周三 - 3月6日 周四"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utils::formatScheduleRange(engine, c.start, c.end, c.allDay, c.options), q(c.text)) << c.text;
}
