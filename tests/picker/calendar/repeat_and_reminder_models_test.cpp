#include "picker/calendar/custom_recurrence_model.h"
#include "picker/calendar/recurrence_picker_model.h"
#include "picker/calendar/recurrence_skip.h"
#include "picker/calendar/reminder_picker_model.h"

#include <gtest/gtest.h>

namespace {




// Ordinary weeks, plus one weekend made a working day (2025-09-28, a Sunday)
// and one statutory rest day on a weekday (2025-10-01).
bool repeatTestWorkday(int y, int m, int d) {
  const DateTime day = DateTime::local(y, m, d);
  if (day.isSameDate(DateTime::local(2025, 9, 28))) return true;
  if (day.isSameDate(DateTime::local(2025, 10, 1))) return false;
  return day.weekday() <= 5;
}

EventRecurrence repeatRule(FrequencyType f, EventRecurrence::Options o = {}) { return EventRecurrence(f, o); }

EventRecurrence repeatWeekly(QList<Weekday> days, bool skipHolidays = false, bool skipAdjusted = false) {
  EventRecurrence::Options o;
  o.byWeekdays = days;
  o.skipHolidays = skipHolidays;
  o.skipAdjustedWorkdays = skipAdjusted;
  return EventRecurrence(FrequencyType::weekly, o);
}

const QList<Weekday> kWorkWeek{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr};

TEST(RecurrenceSkip, TitleFollowsWhatTheRuleLivesOn) {
  struct Case {
    const char* name;
    EventRecurrence rule;
    std::optional<DateTime> start;
    QString title;
  };
  EventRecurrence::Options daily;
  EventRecurrence::Options onlyAdjusted;
  onlyAdjusted.skipAdjustedWorkdays = true;
  const QList<Case> cases = {
      {"work week", repeatWeekly(kWorkWeek), std::nullopt, "智能跳过休息日"},
      {"weekend", repeatWeekly({Weekday::sa, Weekday::su}), std::nullopt, "智能跳过工作日"},
      {"mixed on a weekday", repeatWeekly({Weekday::mo, Weekday::sa}), DateTime::local(2025, 9, 24, 9), "智能跳过休息日"},
      {"daily on an adjusted Sunday", repeatRule(FrequencyType::daily, daily), DateTime::local(2025, 9, 28, 9), "智能跳过休息日"},
      {"daily on a rest weekday", repeatRule(FrequencyType::daily, daily), DateTime::local(2025, 10, 1, 9), "智能跳过工作日"},
      {"daily on a Saturday", repeatRule(FrequencyType::daily, daily), DateTime::local(2025, 9, 27, 9), "智能跳过工作日"},
      {"mixed, no start", repeatWeekly({Weekday::mo, Weekday::sa}), std::nullopt, "智能跳过休息日"},
      {"only adjusted on, no start", repeatRule(FrequencyType::daily, onlyAdjusted), std::nullopt, "智能跳过工作日"},
      // 2025-09-30 16:00 UTC is 10-01 00:00 in Shanghai, the same day in New York:
      // the local date decides.
  };
  for (const Case& c : cases) {
    const auto s = recurrenceSkipSwitch(c.rule, c.start, true, repeatTestWorkday);
    EXPECT_TRUE(s.visible) << c.name;
    EXPECT_EQ(s.title, c.title) << c.name;
  }
  EventRecurrence::Options filtered;
  filtered.dateFilter = RecurrenceDateFilter::legalWorkday;
  filtered.skipHolidays = true;
  EXPECT_FALSE(recurrenceSkipSwitch(repeatRule(FrequencyType::daily, filtered), std::nullopt, true, repeatTestWorkday).visible);
  EXPECT_FALSE(recurrenceSkipSwitch(std::nullopt, std::nullopt, true, repeatTestWorkday).visible);
  // Not allowed: shown off whatever the rule says.
  EXPECT_FALSE(recurrenceSkipSwitch(repeatWeekly(kWorkWeek, true), std::nullopt, false, repeatTestWorkday).on);
}

TEST(RecurrenceSkip, NormalisationKeepsOneFittingFlag) {
  struct Case {
    const char* name;
    EventRecurrence rule;
    bool holidays;
    bool adjusted;
  };
  EventRecurrence::Options both;
  both.skipHolidays = both.skipAdjustedWorkdays = true;
  EventRecurrence::Options adjusted;
  adjusted.skipAdjustedWorkdays = true;
  EventRecurrence::Options filter = both;
  filter.dateFilter = RecurrenceDateFilter::legalHoliday;
  const QList<Case> cases = {
      {"daily, both on", repeatRule(FrequencyType::daily, both), true, false},
      {"daily, adjusted only", repeatRule(FrequencyType::daily, adjusted), false, true},
      {"weekend with holidays", repeatWeekly({Weekday::sa, Weekday::su}, true), false, true},
      {"work week with adjusted", repeatWeekly(kWorkWeek, false, true), true, false},
      {"date filter", repeatRule(FrequencyType::daily, filter), false, false},
  };
  for (const Case& c : cases) {
    const auto n = normalizeRecurrenceSkip(c.rule, std::nullopt, repeatTestWorkday);
    ASSERT_TRUE(n) << c.name;
    EXPECT_EQ(n->skipHolidays(), c.holidays) << c.name;
    EXPECT_EQ(n->skipAdjustedWorkdays(), c.adjusted) << c.name;
    EXPECT_EQ(n->frequency(), c.rule.frequency()) << c.name;
  }
  EXPECT_FALSE(normalizeRecurrenceSkip(std::nullopt, std::nullopt, repeatTestWorkday));
}

TEST(RecurrencePresets, MatchingAndEquality) {
  struct Case {
    const char* name;
    std::optional<EventRecurrence> rule;
    std::optional<int> preset;
  };
  EventRecurrence::Options every2;
  every2.interval = 2;
  EventRecurrence::Options counted;
  counted.count = 5;
  EventRecurrence::Options sundayWeeks;
  sundayWeeks.weekStart = Weekday::su;
  EventRecurrence::Options workdays;
  workdays.dateFilter = RecurrenceDateFilter::legalWorkday;
  // An imported weekly rule with extra dates looks like "weekly" on its fields.
  EventRecurrence::Options imported;
  imported.icsRuleText = QStringLiteral("RRULE:FREQ=WEEKLY\nRDATE:20250110T090000");
  const QList<Case> cases = {
      {"none", std::nullopt, 0},
      {"daily", repeatRule(FrequencyType::daily), 1},
      {"weekly without list", repeatRule(FrequencyType::weekly), 2},
      {"weekly with empty list", repeatWeekly({}), std::nullopt},
      {"work week", repeatWeekly(kWorkWeek), 5},
      {"work week, skip on", repeatWeekly(kWorkWeek, true), 5},
      {"work week reordered", repeatWeekly({Weekday::fr, Weekday::mo, Weekday::tu, Weekday::we, Weekday::th}), std::nullopt},
      {"weekend", repeatWeekly({Weekday::sa, Weekday::su}), 6},
      {"every 2 days", repeatRule(FrequencyType::daily, every2), std::nullopt},
      {"counted", repeatRule(FrequencyType::daily, counted), std::nullopt},
      {"week start Sunday", repeatRule(FrequencyType::weekly, sundayWeeks), std::nullopt},
      {"legal workdays", repeatRule(FrequencyType::daily, workdays), 7},
      {"imported weekly with dates", repeatRule(FrequencyType::weekly, imported), std::nullopt},
  };
  for (const Case& c : cases) {
    RecurrencePickerModel m(c.rule, std::nullopt, true, repeatTestWorkday);
    EXPECT_EQ(m.selectedPresetIndex(), c.preset) << c.name;
    EXPECT_EQ(m.isCustomSelected(), !c.preset.has_value()) << c.name;
  }
  EXPECT_TRUE(sameRecurrence(std::nullopt, std::nullopt));
  EXPECT_FALSE(sameRecurrence(repeatRule(FrequencyType::weekly), repeatWeekly({})));
}

TEST(RecurrencePresets, ChoosingKeepsTheSkipAndDeliversNormalised) {
  RecurrencePickerModel m(repeatWeekly(kWorkWeek, true), std::nullopt, true, repeatTestWorkday);
  EXPECT_EQ(m.customLabel(), "自定义");
  EXPECT_TRUE(m.skipSwitch().on);
  EXPECT_EQ(m.skipSwitch().title, "智能跳过休息日");
  EXPECT_FALSE(m.choosePreset(5));  // already marked
  EXPECT_TRUE(m.choosePreset(7));   // 法定工作日: no switch, flags cleared on delivery
  EXPECT_FALSE(m.skipSwitch().visible);
  ASSERT_TRUE(m.result());
  EXPECT_FALSE(m.result()->skipHolidays());
  EXPECT_FALSE(m.result()->skipAdjustedWorkdays());
  EXPECT_TRUE(m.choosePreset(0));
  EXPECT_FALSE(m.result());

  // A custom rule stays reachable; a second tap opens the editor on it.
  RecurrencePickerModel c(repeatWeekly({Weekday::we}), std::nullopt, true, repeatTestWorkday);
  EXPECT_TRUE(c.isCustomSelected());
  EXPECT_TRUE(c.choosePreset(1));
  EXPECT_FALSE(c.tapCustom());
  EXPECT_TRUE(c.isCustomSelected());
  EXPECT_TRUE(c.tapCustom());
  EXPECT_TRUE(sameRecurrence(c.customEditorStart(), repeatWeekly({Weekday::we})));
  c.applyCustomResult(repeatRule(FrequencyType::daily));
  EXPECT_EQ(c.selectedPresetIndex(), 1);
  EXPECT_FALSE(c.custom());
}

TEST(CustomRecurrence, RoundTripOfEveryRuleShape) {
  EventRecurrence::Options weeklyEvery2;
  weeklyEvery2.interval = 2;
  weeklyEvery2.byWeekdays = QList<Weekday>{Weekday::fr, Weekday::mo};
  weeklyEvery2.count = 10;
  weeklyEvery2.weekStart = Weekday::su;
  EventRecurrence::Options monthDays;
  monthDays.monthlyType = MonthlyDay::multiple({15, -1, -2});
  monthDays.until = DateTime::local(2026, 6, 30);
  EventRecurrence::Options fifthFriday;
  fifthFriday.monthlyType = MonthlyWeekday{5, Weekday::fr};
  EventRecurrence::Options lastFriday;
  lastFriday.monthlyType = MonthlyWeekday{-1, Weekday::fr};
  EventRecurrence::Options secondLast;
  secondLast.monthlyType = MonthlyWeekday{-2, Weekday::tu};
  EventRecurrence::Options yearlyMonths;
  yearlyMonths.byMonths = QList<Month>{Month::mar, Month::sep};
  EventRecurrence::Options filtered;
  filtered.dateFilter = RecurrenceDateFilter::legalWorkday;
  EventRecurrence::Options bigCount;
  bigCount.count = 2000;
  EventRecurrence::Options skipping;
  skipping.byWeekdays = kWorkWeek;
  skipping.skipHolidays = true;
  const QList<std::pair<const char*, EventRecurrence>> shapes = {
      {"daily", repeatRule(FrequencyType::daily)},
      {"weekly every 2, count, week start", repeatRule(FrequencyType::weekly, weeklyEvery2)},
      {"month days with until", repeatRule(FrequencyType::monthly, monthDays)},
      {"fifth Friday", repeatRule(FrequencyType::monthly, fifthFriday)},
      {"last Friday", repeatRule(FrequencyType::monthly, lastFriday)},
      {"second to last Tuesday", repeatRule(FrequencyType::monthly, secondLast)},
      {"yearly with months", repeatRule(FrequencyType::yearly, yearlyMonths)},
      {"date filter", repeatRule(FrequencyType::daily, filtered)},
      {"count above 999", repeatRule(FrequencyType::daily, bigCount)},
      {"skip", repeatRule(FrequencyType::weekly, skipping)},
  };
  for (const auto& [name, rule] : shapes) {
    CustomRecurrenceModel m(rule, true, false, std::nullopt, repeatTestWorkday);
    EXPECT_TRUE(sameRecurrence(m.buildResult(), rule)) << name;
  }
  CustomRecurrenceModel big(repeatRule(FrequencyType::daily, bigCount), true, false, std::nullopt, repeatTestWorkday);
  EXPECT_EQ(big.countMaximum(), 2000);
}

TEST(CustomRecurrence, ControlsBuildTheRule) {
  CustomRecurrenceModel fresh(std::nullopt, true, false, std::nullopt, repeatTestWorkday);
  EXPECT_TRUE(sameRecurrence(fresh.buildResult(), repeatRule(FrequencyType::daily)));

  CustomRecurrenceModel m(std::nullopt, true, false, std::nullopt, repeatTestWorkday);
  m.setFrequency(FrequencyType::weekly);
  m.setInterval(2);
  EXPECT_EQ(m.summary(), "每 2 周");
  m.toggleWeekday(Weekday::fr);
  m.toggleWeekday(Weekday::mo);
  m.toggleWeekday(Weekday::mo);
  m.toggleWeekday(Weekday::fr);  // the last one stays
  EXPECT_EQ(m.buildResult().byWeekdays(), QList<Weekday>{Weekday::fr});
  m.toggleWeekday(Weekday::mo);
  EXPECT_EQ(m.buildResult().byWeekdays(), (QList<Weekday>{Weekday::fr, Weekday::mo}));

  // Choosing 5 means the last such weekday.
  m.setFrequency(FrequencyType::monthly);
  m.setByDay(false);
  m.setWeekNumber(9);
  EXPECT_EQ(m.weekNumber(), 5);
  m.setNthWeekday(Weekday::fr);
  EXPECT_EQ(std::get<MonthlyWeekday>(*m.buildResult().monthlyType()), (MonthlyWeekday{-1, Weekday::fr}));
  m.setFrequency(FrequencyType::weekly);
  EXPECT_EQ(m.buildResult().byWeekdays(), (QList<Weekday>{Weekday::fr, Weekday::mo}));

  // A date end, then preferring a count keeps the date for later.
  EventRecurrence::Options until;
  until.until = DateTime::local(2025, 12, 31);
  CustomRecurrenceModel c(repeatRule(FrequencyType::daily, until), true, true, std::nullopt, repeatTestWorkday);
  EXPECT_EQ(c.endType(), CustomRecurrenceModel::EndType::count);
  c.setEndType(CustomRecurrenceModel::EndType::until);
  EXPECT_EQ(c.buildResult().until(), DateTime::local(2025, 12, 31));

  // Not allowed to skip: both flags off.
  CustomRecurrenceModel n(repeatWeekly(kWorkWeek, true), false, false, std::nullopt, repeatTestWorkday);
  EXPECT_FALSE(n.buildResult().skipHolidays());
}

TEST(CustomRecurrence, SpinnerCommit) {
  struct Case {
    QString text;
    int maximum;
    int value;
  };
  for (const Case& c : {Case{"0", 999, 1}, Case{"", 999, 1}, Case{"1200", 999, 999}, Case{"42", 999, 42},
                        Case{"99999999999999999999", 999, 999}, Case{"3", 5, 3}}) {
    EXPECT_EQ(CustomRecurrenceModel::commitSpinnerText(c.text, c.maximum), c.value) << c.text.toStdString();
  }
}

ReminderTrigger reminderBefore(Duration d) { return ReminderTrigger::relative(d, ReminderTriggerType::beforeStart); }

TEST(ReminderPicker, PresetsAndDialogHeights) {
  QStringList day;
  for (const auto& t : dayReminderPickerList()) day << t.describe(false);
  EXPECT_EQ(day, (QStringList{"准点提醒", "5分钟前", "10分钟前", "15分钟前", "30分钟前", "1小时前", "1天前"}));
  QStringList evening;
  for (const auto& t : fullDayReminderPickerList(18)) evening << t.describe(true);
  EXPECT_EQ(evening, (QStringList{"当天晚上6点", "提前1天晚上6点", "提前2天晚上6点", "提前3天晚上6点", "提前7天晚上6点"}));
  EXPECT_EQ(fullDayReminderPickerList(18)[0], ReminderTrigger::relative(std::chrono::hours(18), ReminderTriggerType::afterStart));
  EXPECT_EQ(reminderPickerDesktopDialogHeight(ReminderPickerType::day), 440);
  EXPECT_EQ(reminderPickerDesktopDialogHeight(ReminderPickerType::fullDay), 371);

  struct Case {
    std::optional<ReminderTrigger> trigger;
    std::optional<FullDayReminderValue> value;
  };
  const QList<Case> cases = {
      {std::nullopt, FullDayReminderValue{0, 8}},
      {ReminderTrigger::relative(std::chrono::hours(7), ReminderTriggerType::afterStart), FullDayReminderValue{0, 7}},
      {reminderBefore(std::chrono::hours(15)), FullDayReminderValue{1, 9}},
      {reminderBefore(std::chrono::hours(24)), FullDayReminderValue{1, 0}},
      {reminderBefore(std::chrono::minutes(90)), std::nullopt},
      {ReminderTrigger::relative(std::chrono::hours(30), ReminderTriggerType::afterStart), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fullDayReminderValue(c.trigger, 8), c.value);
}

TEST(ReminderPicker, SelectionCustomRowsAndContinuous) {
  EventReminder loud(reminderBefore(std::chrono::minutes(10)), ReminderAction::notification, QString("带上资料"), true, 3);
  EventReminder quiet(reminderBefore(std::chrono::minutes(45)), ReminderAction::notification);
  ReminderMultiPickerModel m(QList<EventReminder>{loud, quiet}, ReminderPickerType::day, 9);
  EXPECT_EQ(m.customTriggers(), QList<ReminderTrigger>{reminderBefore(std::chrono::minutes(45))});
  EXPECT_EQ(m.customLabel(reminderBefore(std::chrono::minutes(45))), "自定义（45分钟前）");
  EXPECT_TRUE(m.continuousShown());

  // Untouched switch: kept reminders keep their flags, new ones take its value.
  m.toggle(reminderBefore(std::chrono::minutes(30)));
  auto r = m.buildResult();
  ASSERT_EQ(r.size(), 3);
  EXPECT_TRUE(r[0].continuous);
  EXPECT_EQ(r[0].repeatCount, 3);
  EXPECT_EQ(r[0].description, QString("带上资料"));
  EXPECT_FALSE(r[1].continuous);
  EXPECT_TRUE(r[2].continuous);

  // A custom reminder equal to a selected trigger is refused; one equal to an
  // unselected preset ticks it without a custom row.
  EXPECT_FALSE(m.applyCustom(std::nullopt, reminderBefore(std::chrono::minutes(30))));
  EXPECT_TRUE(m.applyCustom(std::nullopt, reminderBefore(std::chrono::hours(1))));
  EXPECT_EQ(m.customTriggers().size(), 1);
  EXPECT_TRUE(m.isSelected(reminderBefore(std::chrono::hours(1))));
  // Editing the custom row moves its settings to the new trigger.
  EXPECT_TRUE(m.applyCustom(reminderBefore(std::chrono::minutes(45)), reminderBefore(std::chrono::minutes(50))));
  EXPECT_EQ(m.customTriggers(), QList<ReminderTrigger>{reminderBefore(std::chrono::minutes(50))});

  m.clearAll();
  EXPECT_FALSE(m.continuousShown());
  EXPECT_TRUE(m.buildResult().isEmpty());
  EXPECT_EQ(m.customTriggers().size(), 1);
  m.toggle(reminderBefore(std::chrono::minutes(5)));
  EXPECT_FALSE(m.continuousShown());
  EXPECT_TRUE(m.needsGlobalPrompt(true, false));
  m.setContinuous(true);
  EXPECT_TRUE(m.buildResult()[0].continuous);
}

TEST(CustomReminder, ReadingInputsAndBounds) {
  const DateTime now = DateTime::local(2025, 5, 6, 14, 37, 52);
  struct Case {
    qint64 minutes;
    QString amount;
    CustomReminderModel::TimeUnit unit;
  };
  using U = CustomReminderModel::TimeUnit;
  for (const Case& c : {Case{90, "90", U::minute}, Case{120, "2", U::hour}, Case{2880, "2", U::day}, Case{1500, "25", U::hour}}) {
    CustomReminderModel::Inputs in;
    in.initialTrigger = reminderBefore(std::chrono::minutes(c.minutes));
    in.allowedTriggerTypes = {ReminderTriggerType::beforeStart};
    CustomReminderModel m(in, now);
    EXPECT_EQ(m.amountText, c.amount) << c.minutes;
    EXPECT_EQ(m.selectedUnit, c.unit) << c.minutes;
  }
  CustomReminderModel::Inputs plain;
  plain.initialMinutes = 1440;
  CustomReminderModel m(plain, now);
  EXPECT_EQ(m.amountText, "1440");
  EXPECT_EQ(m.allowedTypes(), QList<ReminderTriggerType>{ReminderTriggerType::beforeStart});
  EXPECT_EQ(m.selectedAbsoluteTime, DateTime::local(2025, 5, 6, 15, 37));

  struct Bound {
    QString amount;
    U unit;
    bool valid;
  };
  for (const Bound& b : {Bound{"0", U::minute, false}, Bound{"", U::minute, false}, Bound{"999", U::day, true},
                         Bound{"1000", U::day, false}, Bound{"23976", U::hour, true}, Bound{"23977", U::hour, false},
                         Bound{"1438560", U::minute, true}, Bound{"99999999999999999999", U::minute, false}}) {
    m.amountText = b.amount;
    m.selectedUnit = b.unit;
    EXPECT_EQ(m.isValid(), b.valid) << b.amount.toStdString();
  }
  m.selectedType = ReminderTriggerType::beforeEnd;
  m.amountText = "1";
  m.selectedUnit = U::day;
  EXPECT_EQ(m.submit(), ReminderTrigger::relative(std::chrono::hours(24), ReminderTriggerType::beforeEnd));

  CustomReminderModel::Inputs allDay;
  allDay.isAllDay = true;
  allDay.initialHour = 30;
  CustomReminderModel a(allDay, now);
  EXPECT_EQ(a.selectedHour, 23);
  EXPECT_EQ(a.daysBeforeText, "1");
  EXPECT_EQ(a.submit(), ReminderTrigger::relative(std::chrono::hours(23), ReminderTriggerType::afterStart));
  a.allDayMode = CustomReminderModel::AllDayMode::daysBefore;
  EXPECT_EQ(a.submit(), reminderBefore(std::chrono::hours(1)));
  a.selectedHour = 9;
  a.daysBeforeText = "2";
  EXPECT_EQ(a.submit(), reminderBefore(std::chrono::hours(39)));
  a.daysBeforeText = "1000";
  EXPECT_FALSE(a.isValid());
}

}  // namespace
