#include "cycle/core/cycle_model.h"

#include <gtest/gtest.h>

namespace {

Json parsed(const char* text) { return *json::parse(std::string_view(text)); }

QString readError(const Json& v) {
  CycleError e;
  return cycleParseDate(v, &e) ? QString() : e.message;
}

TEST(CycleModel, DateReaderCases) {
  struct Case {
    Json value;
    QString error;  // empty: reads
  } cases[] = {
      {"2024-02-29", ""},
      {"2023-02-29", "日期无效"},
      {"2024-13-01", "日期无效"},
      {"1899-12-31", "日期无效"},
      {"2024-3-5", "日期格式无效"},
      {"2024-03-05T00:00", "日期格式无效"},
      {nullptr, "日期格式无效"},
      {20240305, "日期格式无效"},
  };
  for (const Case& c : cases) EXPECT_EQ(readError(c.value), c.error) << c.value.dump();
  EXPECT_EQ(*cycleParseDate("2024-02-29", nullptr), QDate(2024, 2, 29));
  EXPECT_EQ(cycleDateKey(QDate(812, 3, 5)), "0812-03-05");
}

TEST(CycleModel, OpenPeriodRoundTripAndContains) {
  const CyclePeriod open{"0b6a2f1e-1d2c-4e5f-8a9b-0c1d2e3f4a5b", QDate(2025, 3, 1), std::nullopt, "备注"};
  const Json j = open.toJson();
  EXPECT_EQ(json::dump(j),
            R"({"schema_version":1,"entity_type":"period","uuid":"0b6a2f1e-1d2c-4e5f-8a9b-0c1d2e3f4a5b","start_date":"2025-03-01","end_date":null,"notes":"备注"})");
  EXPECT_EQ(*CyclePeriod::fromJson(j, nullptr), open);
  EXPECT_FALSE(open.duration());
  const QDate today(2025, 3, 4);
  EXPECT_TRUE(open.contains(QDate(2025, 3, 1), today));
  EXPECT_TRUE(open.contains(today, today));
  EXPECT_FALSE(open.contains(today.addDays(1), today));
  const CyclePeriod oneDay{"x", QDate(2025, 1, 1), QDate(2025, 1, 1), {}};
  EXPECT_EQ(oneDay.duration(), 1);
}

TEST(CycleModel, DayPayloadsAndEmptiness) {
  CycleDay levelZero{QDate(2025, 3, 2)};
  levelZero.details.flowLevel = 0;
  EXPECT_FALSE(levelZero.toJson().contains("details"));
  EXPECT_TRUE(levelZero.isEmpty());

  const CycleDay onlyNo = CycleDay{QDate(2025, 3, 3)}.withMenstruation(false);
  EXPECT_EQ(json::dump(onlyNo.toJson()["details"]), R"({"color":0,"mood":0,"discharge":0,"menstruating":false})");
  EXPECT_FALSE(onlyNo.isEmpty());
  EXPECT_FALSE(onlyNo.hasFeelings());

  CycleDay spotting{QDate(2025, 3, 4), 4};
  EXPECT_EQ(spotting.flowDescription(), "点滴");
  CycleDay painless{QDate(2025, 3, 4)};
  painless.details.painLevel = 1;
  EXPECT_EQ(painless.painDescription(), "不痛");
  EXPECT_TRUE(painless.hasFeelings());

  CycleDay full{QDate(2025, 3, 5), 2, 1, {"cramps", "sleep"}, "note"};
  full.details.mood = 3;
  full.details.temperature = 36.6;
  full.details.intimacy = true;
  EXPECT_EQ(*CycleDay::fromJson(full.toJson(), nullptr), full);
}

TEST(CycleModel, DetailsReaderCases) {
  struct Case {
    const char* json;
    QString error;
  } cases[] = {
      {R"({"temperature":45,"weight":1})", ""},
      {R"({"temperature":45.01})", "请检查体温或体重数值"},
      {R"({"weight":0.5})", "请检查体温或体重数值"},
      {R"({"weight":"60"})", "请检查体温或体重数值"},
      {R"({"time_minutes":1440})", "记录时间或亲密记录无效"},
      {R"({"time_minutes":60.0})", "记录时间或亲密记录无效"},
      {R"({"intimacy":1})", "记录时间或亲密记录无效"},
      {R"({"menstruating":"yes"})", "当天经期状态无效"},
      {R"({"color":6})", "每日记录选项无效"},
      {R"({"discharge":5})", "每日记录选项无效"},
      {R"({"flow_level":6})", "每日记录选项无效"},
      {R"({"menstruating":1,"color":9})", "当天经期状态无效"},  // checked first
  };
  for (const Case& c : cases) {
    CycleError e;
    const bool ok = CycleDayDetails::fromJson(parsed(c.json), &e).has_value();
    EXPECT_EQ(ok ? QString() : e.message, c.error) << c.json;
  }
}

TEST(CycleModel, SettingsReaderCases) {
  struct Case {
    const char* json;
    QString error;
  } cases[] = {
      {R"({"cycle_length":15,"period_length":1,"prediction_paused":false})", ""},
      {R"({"cycle_length":90,"period_length":30,"prediction_paused":true})", ""},
      {R"({"cycle_length":14,"period_length":5,"prediction_paused":false})", "周期设置无效"},
      {R"({"cycle_length":91,"period_length":5,"prediction_paused":false})", "周期设置无效"},
      {R"({"cycle_length":28,"period_length":0,"prediction_paused":false})", "周期设置无效"},
      {R"({"cycle_length":28,"period_length":31,"prediction_paused":false})", "周期设置无效"},
      {R"({"cycle_length":28.0,"period_length":5,"prediction_paused":false})", "周期设置无效"},
      {R"({"cycle_length":28,"period_length":5})", "周期设置无效"},
      {R"({"cycle_length":28,"period_length":5,"prediction_paused":false,"reminder_rule_id":""})", "周期提醒设置无效"},
      {R"({"cycle_length":28,"period_length":5,"prediction_paused":false,"reminder_rule_id":null})", "周期提醒设置无效"},
      {R"({"cycle_length":28,"period_length":5,"prediction_paused":false,"reminder_rule_id":"r","reminder_timezone":"Asia/Shanghai","reminders_enabled":true,"reminder_days":8,"reminder_minutes":0})",
       "周期提醒设置无效"},
      // Without a rule the reminder values are not range-checked.
      {R"({"cycle_length":28,"period_length":5,"prediction_paused":false,"reminder_days":99})", ""},
  };
  for (const Case& c : cases) {
    CycleError e;
    const bool ok = CycleSettings::fromJson(parsed(c.json), &e).has_value();
    EXPECT_EQ(ok ? QString() : e.message, c.error) << c.json;
  }
  // A type failure is no format error: the user sees the generic text.
  CycleError e;
  EXPECT_FALSE(CycleSettings::fromJson(
      parsed(R"({"cycle_length":28,"period_length":5,"prediction_paused":false,"reminder_days":"2"})"), &e));
  EXPECT_EQ(cycleErrorMessage(e), "操作未完成，请稍后重试。");

  const auto noRule = CycleSettings::fromJson(
      parsed(R"({"cycle_length":28,"period_length":5,"prediction_paused":false,"reminders_enabled":true})"), nullptr);
  EXPECT_FALSE(noRule->toJson().contains("reminders_enabled"));
  CycleSettings rule;
  rule.reminderRuleId = "r1";
  rule.reminderTimezone = "Asia/Shanghai";
  rule.reminders = true;
  EXPECT_EQ(*CycleSettings::fromJson(rule.toJson(), nullptr), rule);
}

TEST(CycleModel, PeriodValidationCases) {
  const DateTime now = DateTime::local(2025, 3, 20, 10).toUtc();
  const QDate today(2025, 3, 20);
  const CyclePeriod later{"b", QDate(2025, 3, 10), QDate(2025, 3, 14), {}};
  const CyclePeriod open{"o", QDate(2025, 2, 1), std::nullopt, {}};
  struct Case {
    CyclePeriod period;
    QList<CyclePeriod> others;
    QString error;
  } cases[] = {
      {{"a", QDate(2025, 3, 5), QDate(2025, 3, 9), {}}, {later}, ""},
      {{"a", QDate(2025, 3, 5), QDate(2025, 3, 10), {}}, {later}, "这段日期与已有经期重叠，请修改已有记录"},
      {{"a", QDate(2025, 3, 1), QDate(2025, 3, 3), {}}, {open}, "这段日期与已有经期重叠，请修改已有记录"},
      {{"a", today, std::nullopt, {}}, {}, ""},
      {{"b", QDate(2025, 3, 10), QDate(2025, 3, 15), {}}, {later}, ""},  // itself
      {{"a", today.addDays(1), std::nullopt, {}}, {}, "请记录已经发生的日期，结束日期不能早于开始日期"},
      {{"a", QDate(2025, 3, 5), QDate(2025, 3, 4), {}}, {}, "请记录已经发生的日期，结束日期不能早于开始日期"},
      {{"a", QDate(1899, 3, 5), QDate(1899, 3, 6), {}}, {}, "请记录已经发生的日期，结束日期不能早于开始日期"},
      {{"a", QDate(2025, 3, 5), QDate(2025, 3, 6), QString(2000, QLatin1Char('x'))}, {}, ""},
      {{"a", QDate(2025, 3, 5), QDate(2025, 3, 6), QString(2001, QLatin1Char('x'))}, {}, "备注最多 2000 字"},
      {{"a", QDate(2025, 3, 5), QDate(2025, 3, 6), QString(2000, QLatin1Char('x')).replace(0, 1, "😀")}, {}, ""},
  };
  for (const Case& c : cases) {
    const auto error = validateCyclePeriod(c.period, c.others, now);
    EXPECT_EQ(error ? error->message : QString(), c.error) << c.period.start.toString().toStdString();
  }
}

}  // namespace
