#include "calendar/event/recurrence_anchor.h"

#include <gtest/gtest.h>

namespace recurrence_anchor_test {

DateTime day(int y, int m, int d) { return DateTime::local(y, m, d); }

EventRecurrence rule(FrequencyType f, EventRecurrence::Options o = {}) { return EventRecurrence(f, o); }

TEST(RecurrenceAnchor, WeekNumberInMonth) {
  struct Case {
    DateTime date;
    int expected;
  };
  const QList<Case> cases = {
      {day(2025, 5, 1), 1},  {day(2025, 5, 7), 1},  {day(2025, 5, 8), 2},   {day(2025, 5, 13), 2},
      {day(2025, 5, 21), 3}, {day(2025, 5, 24), 4}, {day(2025, 5, 25), -1}, {day(2025, 5, 27), -1},
      {day(2025, 2, 21), 3}, {day(2025, 2, 22), -1}, {day(2024, 2, 22), 4}, {day(2024, 2, 23), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(recurrenceWeekNumberInMonth(c.date), c.expected) << c.date.toIso8601().toStdString();
}

TEST(RecurrenceAnchor, ReanchorMovesOnlySingleValuedParts) {
  // The 2nd Tuesday moved to 27 May 2025 (in the last seven days): the last Tuesday.
  EventRecurrence::Options second;
  second.monthlyType = MonthlyWeekday{2, Weekday::tu};
  const auto monthly = rule(FrequencyType::monthly, second);
  EXPECT_EQ(reanchorRecurrenceToStart(monthly, day(2025, 5, 27)).monthlyType(), MonthlyType(MonthlyWeekday{-1, Weekday::tu}));
  EXPECT_EQ(reanchorRecurrenceToStart(monthly, day(2025, 5, 13)).monthlyType(), MonthlyType(MonthlyWeekday{2, Weekday::tu}));
  EXPECT_EQ(reanchorRecurrenceToStart(monthly, day(2025, 2, 22)).monthlyType(), MonthlyType(MonthlyWeekday{-1, Weekday::sa}));

  // Weekly on one day follows; on Monday, Wednesday and Friday stays.
  EventRecurrence::Options mon;
  mon.byWeekdays = QList<Weekday>{Weekday::mo};
  EXPECT_EQ(reanchorRecurrenceToStart(rule(FrequencyType::weekly, mon), day(2025, 5, 14)).byWeekdays(),
            QList<Weekday>{Weekday::we});
  EventRecurrence::Options mwf;
  mwf.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::we, Weekday::fr};
  const auto three = rule(FrequencyType::weekly, mwf);
  EXPECT_EQ(reanchorRecurrenceToStart(three, day(2025, 5, 14)), three);

  // Yearly in March and September stays, month days included.
  EventRecurrence::Options twoMonths;
  twoMonths.byMonths = QList<Month>{Month::mar, Month::sep};
  twoMonths.monthlyType = MonthlyDay(15);
  const auto yearly = rule(FrequencyType::yearly, twoMonths);
  EXPECT_EQ(reanchorRecurrenceToStart(yearly, day(2025, 5, 14)), yearly);

  // Yearly on one month and day follows both.
  EventRecurrence::Options oneMonth;
  oneMonth.byMonths = QList<Month>{Month::mar};
  oneMonth.monthlyType = MonthlyDay(15);
  const auto moved = reanchorRecurrenceToStart(rule(FrequencyType::yearly, oneMonth), day(2025, 5, 14));
  EXPECT_EQ(moved.byMonths(), QList<Month>{Month::may});
  EXPECT_EQ(moved.monthlyType(), MonthlyType(MonthlyDay(14)));
}

TEST(RecurrenceAnchor, NormalizeShiftAndLunar) {
  const auto weekly = normalizeRecurrenceForStart(rule(FrequencyType::weekly), day(2025, 5, 15));
  EXPECT_EQ(weekly.byWeekdays(), QList<Weekday>{Weekday::th});
  const auto yearly = normalizeRecurrenceForStart(rule(FrequencyType::yearly), day(2025, 5, 15));
  EXPECT_EQ(yearly.byMonths(), QList<Month>{Month::may});
  // An imported rule kept as text is its own shape: nothing is filled in.
  EventRecurrence::Options kept;
  kept.icsRuleText = QStringLiteral("RRULE:FREQ=WEEKLY\nRDATE:20250530T090000");
  const auto imported = rule(FrequencyType::weekly, kept);
  EXPECT_EQ(normalizeRecurrenceForStart(imported, day(2025, 5, 15)), imported);

  EventRecurrence::Options o;
  o.byWeekdays = QList<Weekday>{Weekday::mo};
  o.monthlyType = MonthlyDay(5);
  const auto shifted = shiftRecurrenceToLocalStart(rule(FrequencyType::monthly, o), day(2025, 5, 5), day(2025, 5, 6));
  EXPECT_EQ(shifted.byWeekdays(), QList<Weekday>{Weekday::tu});
  EXPECT_EQ(shifted.monthlyType(), MonthlyType(MonthlyDay(6)));

  auto lunar15 = [](const DateTime&) { return std::optional<int>(15); };
  const auto lunar = reanchorRecurrenceToLunarStart(rule(FrequencyType::yearly), day(2025, 2, 12), lunar15);
  EXPECT_EQ(lunar.monthlyType(), MonthlyType(MonthlyDay(15)));
  EXPECT_EQ(lunar.byMonths(), rule(FrequencyType::yearly).byMonths());
  const auto failed = reanchorRecurrenceToLunarStart(rule(FrequencyType::yearly), day(2025, 2, 12),
                                                     [](const DateTime&) { return std::optional<int>(); });
  EXPECT_EQ(failed, rule(FrequencyType::yearly));
}

}  // namespace recurrence_anchor_test
