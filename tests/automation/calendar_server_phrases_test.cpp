// The Chinese reminder and repeat phrases of the automation requests.

#include "calendar/event/automation_phrases.h"
#include "engine/automation_methods.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kPhraseTestMinute = 60'000'000;

TEST(CalendarServerPhrases, Reminders) {
  using T = ReminderTriggerType;
  struct Case {
    const char* phrase;
    std::optional<std::pair<T, qint64>> expected;
  };
  const Case cases[] = {
      {"提前1天和30分钟", std::pair{T::beforeStart, (24 * 60 + 30) * kPhraseTestMinute}},
      {"提前2小时30分钟", std::pair{T::beforeStart, 120 * kPhraseTestMinute}},
      {"提前1天2小时", std::pair{T::beforeStart, 24 * 60 * kPhraseTestMinute}},
      {"提前15分钟", std::pair{T::beforeStart, 15 * kPhraseTestMinute}},
      {"提前0分钟", std::pair{T::beforeStart, 0LL}},
      {"准点提醒", std::pair{T::beforeStart, 0LL}},
      {"提前30秒", std::pair{T::beforeStart, 30'000'000LL}},
      {"延后10分钟", std::pair{T::afterStart, 10 * kPhraseTestMinute}},
      {"延后2小时", std::pair{T::afterStart, 120 * kPhraseTestMinute}},
      {"延后1天", std::nullopt},
      {"提前一天", std::nullopt},
      {"提前１５分钟", std::nullopt},
      {"开会", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto reminder = AutomationPhrases::parseReminderDesc(QString::fromUtf8(c.phrase));
    ASSERT_EQ(reminder.has_value(), c.expected.has_value()) << c.phrase;
    if (!reminder) continue;
    EXPECT_EQ(reminder->trigger.type, c.expected->first) << c.phrase;
    EXPECT_EQ(reminder->trigger.offset.count(), c.expected->second) << c.phrase;
    EXPECT_EQ(reminder->action, ReminderAction::notification);
    EXPECT_FALSE(reminder->continuous);
  }
  const auto absolute = AutomationPhrases::parseReminderDesc(QStringLiteral("2026-03-20 08:30提醒"));
  ASSERT_TRUE(absolute);
  EXPECT_EQ(absolute->trigger.type, T::absoluteTime);
  EXPECT_EQ(absolute->trigger.absoluteTime, DateTime::local(2026, 3, 20, 8, 30));
  EXPECT_EQ(absolute->trigger.offset.count(), 0);
  EXPECT_FALSE(AutomationPhrases::parseReminderDesc(QStringLiteral("2026-03-20 08:30 提醒")));
  EXPECT_FALSE(AutomationPhrases::parseReminderDesc(QStringLiteral("2026-13-20 08:30提醒")));
  EXPECT_THROW((void)AutomationPhrases::parseReminderDesc(QStringLiteral("提前99999999999999999999分钟")), AutomationError);
}

TEST(CalendarServerPhrases, RepeatRules) {
  using F = FrequencyType;
  using W = Weekday;
  struct Case {
    const char* phrase;
    std::optional<F> frequency;
    int interval = 1;
    std::optional<QList<W>> weekdays = std::nullopt;
    std::optional<MonthlyType> monthly = std::nullopt;
    std::optional<QList<Month>> months = std::nullopt;
  };
  const Case cases[] = {
      {"每天", F::daily},
      {"每周一每天", F::daily},
      {"每周工作日", F::weekly, 1, QList<W>{W::mo, W::tu, W::we, W::th, W::fr}},
      {"周末", F::weekly, 1, QList<W>{W::sa, W::su}},
      {"每周一", F::weekly, 1, QList<W>{W::mo}},
      {"每周一三五", F::weekly, 1, QList<W>{W::mo, W::we, W::fr}},
      {"每周", F::weekly},
      {"每周二，持续3天", F::weekly, 1, QList<W>{W::tu, W::su}},
      {"每2周", F::weekly, 2},
      {"每3天", F::daily, 3},
      {"每0天", F::daily, 1},
      {"每6月", F::monthly, 6},
      {"每2年", F::yearly, 2},
      {"每3个月", std::nullopt},
      {"每两周", std::nullopt},
      {"每月最后一天", F::monthly, 1, std::nullopt, MonthlyType(MonthlyDay(-1))},
      {"每月第15天", F::monthly, 1, std::nullopt, MonthlyType(MonthlyDay(15))},
      {"每月15天", F::monthly, 1, std::nullopt, MonthlyType(MonthlyDay(15))},
      // The command line offers 每月1日 as a sample; 号 is its spoken form.
      {"每月1日", F::monthly, 1, std::nullopt, MonthlyType(MonthlyDay(1))},
      {"每月15号", F::monthly, 1, std::nullopt, MonthlyType(MonthlyDay(15))},
      // A range of weekdays names every day of it, not its two ends.
      {"每周一至周五", F::weekly, 1, QList<W>{W::mo, W::tu, W::we, W::th, W::fr}},
      {"每周二到四", F::weekly, 1, QList<W>{W::tu, W::we, W::th}},
      {"每周一至星期三和周六", F::weekly, 1, QList<W>{W::mo, W::tu, W::we, W::sa}},
      {"每周五至周一", F::weekly, 1, QList<W>{W::mo, W::fr, W::sa, W::su}},
      {"每周六-日", F::weekly, 1, QList<W>{W::sa, W::su}},
      {"每年3月8日", F::yearly, 1, std::nullopt, MonthlyType(MonthlyDay(8)), QList<Month>{Month::mar}},
      {"每月第2个星期三", F::monthly, 1, std::nullopt, MonthlyType(MonthlyWeekday{2, W::we})},
      {"每月第1个星期天", F::monthly, 1, std::nullopt, MonthlyType(MonthlyWeekday{1, W::su})},
  };
  for (const Case& c : cases) {
    const auto rule = AutomationPhrases::parseRecurrenceDesc(QString::fromUtf8(c.phrase));
    ASSERT_EQ(rule.has_value(), c.frequency.has_value()) << c.phrase;
    if (!rule) continue;
    EXPECT_EQ(rule->frequency(), *c.frequency) << c.phrase;
    EXPECT_EQ(rule->interval(), c.interval) << c.phrase;
    EXPECT_EQ(rule->byWeekdays(), c.weekdays) << c.phrase;
    EXPECT_EQ(rule->monthlyType(), c.monthly) << c.phrase;
    EXPECT_EQ(rule->byMonths(), c.months) << c.phrase;
    EXPECT_FALSE(rule->skipHolidays());
  }
  EXPECT_THROW((void)AutomationPhrases::parseRecurrenceDesc(QStringLiteral("每年13月1日")), AutomationError);
  EXPECT_THROW((void)AutomationPhrases::parseRecurrenceDesc(QStringLiteral("每99999999999999999999天")), AutomationError);
}

// A request's phrase that names no rule is refused with a reason that quotes
// it, instead of the item being stored without the repetition it asked for.
TEST(CalendarServerPhrases, RequestPhrasesThatNameNoRuleAreRefused) {
  for (const char* phrase : {"农历每年", "每3个月", "每两周", "隔天"}) {
    try {
      (void)AutomationPhrases::readRecurrenceDesc(QString::fromUtf8(phrase));
      ADD_FAILURE() << phrase << " was read";
    } catch (const UnreadableRepeatPhrase& refused) {
      EXPECT_TRUE(QString::fromUtf8(refused.what()).startsWith(QStringLiteral("无法识别的重复规则：") + QString::fromUtf8(phrase)))
          << refused.what();
    }
  }
  EXPECT_FALSE(AutomationPhrases::readRecurrenceDesc(QString()));
  EXPECT_FALSE(AutomationPhrases::readRecurrenceDesc(QStringLiteral("  ")));
  const auto rule = AutomationPhrases::readRecurrenceDesc(QStringLiteral("每周一至周五"));
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->byWeekdays()->size(), 5);
}

}  // namespace
